# Run by CPack on the staged files, before it packs them: strips the tool as
# Debian's packaging does, of its symbols and its .comment and .note sections.
file(GLOB_RECURSE tools "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/mapgen")
foreach(tool IN LISTS tools)
  execute_process(COMMAND "${CPACK_MAPGEN_STRIP}" --remove-section=.comment
                          --remove-section=.note --strip-unneeded "${tool}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip ${tool}")
  endif()
endforeach()
if(NOT tools)
  message(FATAL_ERROR "no tool to strip under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
