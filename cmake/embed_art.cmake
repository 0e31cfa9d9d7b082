# Turns one .BIN picture into a C++ source file holding its cells.
# The SAUCE record (and the 1Ah before it) is left out: the program only
# needs the character/attribute pairs.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
set(content_size ${size})
if(size GREATER 129)
  math(EXPR sauce_at "(${size} - 128) * 2")
  string(SUBSTRING "${hex}" ${sauce_at} 10 sauce_id)
  if(sauce_id STREQUAL "5341554345")  # "SAUCE"
    math(EXPR content_size "${size} - 129")
  endif()
endif()
math(EXPR content_hex_len "${content_size} * 2")
string(SUBSTRING "${hex}" 0 ${content_hex_len} content)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT}
"// Generated from ${NAME}.bin; do not edit.\n#include <cstddef>\nnamespace qbx::art {\nextern const unsigned char ${NAME}[] = {\n  ${bytes}\n};\nextern const std::size_t ${NAME}_size = ${content_size};\n}  // namespace qbx::art\n")
