# Read by cpack before it makes the packages (CPACK_PROJECT_CONFIG_FILE):
# the web package holds the page the preset web builds, so it is made only
# where that page has been built.
list(FIND CPACK_COMPONENTS_ALL web QBX_WEB_AT)
if(QBX_WEB_AT GREATER -1)
  foreach(file index.html quilbex-apply.js quilbex-apply.wasm)
    if(NOT EXISTS "${CPACK_QBX_WEB_PAGE_DIR}/${file}")
      list(REMOVE_ITEM CPACK_COMPONENTS_ALL web)
      # Nor does the program's package suggest it then.
      string(REGEX REPLACE "(, )?quilbex-apply-web" "" CPACK_DEBIAN_APPLY_PACKAGE_SUGGESTS "${CPACK_DEBIAN_APPLY_PACKAGE_SUGGESTS}")
      message(STATUS "no quilbex-apply-web package: the web page is not built in ${CPACK_QBX_WEB_PAGE_DIR} (scripts/setup web)")
      break()
    endif()
  endforeach()
endif()
