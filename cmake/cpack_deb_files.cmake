# Run by cpack on the files staged for the Debian package, before it is
# made (CPACK_PRE_BUILD_SCRIPTS).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# Without dpkg-shlibdeps CPack would leave Depends empty without a word.
find_program(QBX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT QBX_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps is missing: it computes the package's Depends (apt-get install dpkg-dev)")
endif()

# Stripped as dh_strip does: no symbols, no compiler notes.
if(NOT CPACK_QBX_STRIP)
  message(FATAL_ERROR "no strip program was found when the build was configured")
endif()
# Each package's files are staged in a directory of its own below the
# temporary one; the programs are those in bin and libexec.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(program ${staged})
  if(NOT program MATCHES "/usr/(bin|libexec/quilbex-apply)/[^/]+$")
    continue()
  endif()
  execute_process(
    COMMAND ${CPACK_QBX_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded ${program}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not strip ${program}")
  endif()
  message(STATUS "stripped ${program}")
endforeach()
