# The web page (preset `web`, built by Emscripten's em++): index.html, the
# program's script quilbex-apply.js with the page's side appended, and its
# WebAssembly module, in a directory of their own (page/ in the build
# directory) that holds nothing else, ready for any static file server.

# The window's font, built in: a page reads no files. Debian's console-data
# has it gzipped; the bytes go in uncompressed (the server's compression
# does better on the whole module).
set(QBX_WEB_FONT /usr/share/consolefonts/default8x16.psf.gz CACHE FILEPATH "PSF font the page draws with")
if(NOT EXISTS ${QBX_WEB_FONT})
  message(FATAL_ERROR "The web page needs the VGA font ${QBX_WEB_FONT} (Debian package console-data)")
endif()
find_program(QBX_GZIP gzip REQUIRED)
set(font_psf ${CMAKE_BINARY_DIR}/font/default8x16.psf)
set(font_cpp ${CMAKE_BINARY_DIR}/font/default8x16.cpp)
add_custom_command(
  OUTPUT ${font_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/font
  COMMAND ${QBX_GZIP} -dc ${QBX_WEB_FONT} > ${font_psf}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${font_psf} -DOUTPUT=${font_cpp} -DNAMESPACE=qbx::web_font -DNAME=default8x16
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_bytes.cmake
  DEPENDS ${QBX_WEB_FONT} ${CMAKE_SOURCE_DIR}/cmake/embed_bytes.cmake
  COMMENT "Embedding the VGA font")

set(web_dir ${CMAKE_SOURCE_DIR}/src/hosts/web)
add_library(qbx_web STATIC ${web_dir}/web_host.cpp ${web_dir}/web_keys.cpp ${font_cpp})
target_link_libraries(qbx_web PUBLIC qbx_vga qbx_core)
add_executable(quilbex-apply ${CMAKE_SOURCE_DIR}/src/app/quilbex_apply_web.cpp)
target_link_libraries(quilbex-apply PRIVATE qbx_web qbx_vga qbx_core)
set(QBX_WEB_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
set_target_properties(quilbex-apply PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${QBX_WEB_PAGE_DIR}
  LINK_DEPENDS ${web_dir}/page.js)
# Asyncify lets the program's blocking waits return to the browser; the
# module grows as it needs; the page's side is appended to the script.
target_link_options(quilbex-apply PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=16384 -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=[stringToUTF8,UTF8ToString] --post-js ${web_dir}/page.js)
configure_file(${web_dir}/index.html ${QBX_WEB_PAGE_DIR}/index.html COPYONLY)

if(QBX_TESTS)
  enable_testing()
  add_subdirectory(tests/web)
endif()
