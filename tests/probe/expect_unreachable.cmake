# SPDX-License-Identifier: GPL-2.0-or-later

# Builds the probe TARGET, which includes HEADER with the system's usage requirements. With
# EXPECT=found it must compile; otherwise it must fail because the header cannot be found.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "found")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the system's code cannot include ${HEADER}:\n${output}")
  endif()
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "the system's code can include ${HEADER}")
endif()
string(REGEX REPLACE "[][.+*?^$()|]" "\\\\\\0" pattern "${HEADER}")
if(NOT output MATCHES "${pattern}: No such file")
  message(FATAL_ERROR "the probe failed for another reason:\n${output}")
endif()
message(STATUS "${HEADER} cannot be reached from the system's code")
