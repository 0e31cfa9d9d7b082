# Turns a file into a C++ source file holding its bytes:
#   cmake -DINPUT=file -DOUTPUT=out.cpp -DNAMESPACE=ns -DNAME=symbol -P embed_bytes.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT}
"// Generated from ${INPUT}; do not edit.\nnamespace ${NAMESPACE} {\nextern const unsigned char ${NAME}[] = {\n  ${bytes}\n};\nextern const unsigned int ${NAME}_size = ${size};\n}  // namespace ${NAMESPACE}\n")
