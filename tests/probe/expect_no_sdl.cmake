# SPDX-License-Identifier: GPL-2.0-or-later

# Builds the probe that includes <SDL.h> with the system's usage requirements and passes only
# when the compiler cannot find the header.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target fqm_system_sdl_probe
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the system's code can include <SDL.h>")
endif()
if(NOT output MATCHES "SDL\\.h")
  message(FATAL_ERROR "the probe failed for another reason:\n${output}")
endif()
