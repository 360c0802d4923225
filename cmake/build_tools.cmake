# SPDX-License-Identifier: GPL-2.0-or-later
# Programs that the build runs (generators of sources and data) are built for the build
# machine: in a cross build with the machine's own compiler, outside the target's toolchain and
# emulator, so that a cross build needs neither to make them.
#
# fqm_build_tool(NAME VARIABLE SOURCES file... LIBRARIES name... TARGETS target...) sets
# VARIABLE to what a custom command runs and depends on: the target NAME natively, linked with
# the imported TARGETS; in a cross build a program under host/, linked with -l and each of
# LIBRARIES (the build machine's own).
function(fqm_build_tool name variable)
  cmake_parse_arguments(PARSE_ARGV 2 tool "" "" "SOURCES;LIBRARIES;TARGETS")
  if(CMAKE_CROSSCOMPILING)
    find_program(FQM_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    set(program ${PROJECT_BINARY_DIR}/host/${name})
    set(links)
    foreach(library ${tool_LIBRARIES})
      list(APPEND links -l${library})
    endforeach()
    add_custom_command(
      OUTPUT ${program}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/host
      COMMAND ${FQM_HOST_CXX} -std=c++20 -O2 -I${PROJECT_SOURCE_DIR}/src ${tool_SOURCES}
        -o ${program} ${links}
      DEPENDS ${tool_SOURCES}
      COMMENT "Building ${name} for the build machine"
      VERBATIM)
    set(${variable} ${program} PARENT_SCOPE)
  else()
    add_executable(${name} ${tool_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${tool_TARGETS})
    set(${variable} ${name} PARENT_SCOPE)
  endif()
endfunction()
