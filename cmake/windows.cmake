# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows programs: fqm.exe of the GUI subsystem (a double click opens its window and no
# console) and its console companion fqm.com (src/platform/host/system/launcher_win32.cpp),
# each with its resources made by windres: the icon (one .ico that tools/make_icon.cpp, built
# for the build machine, writes from the window's own drawing), the version information and the
# manifest.
# A release build is stripped, holds no path of the build machine and is the same bytes from
# the same sources (no time stamp in the PE header).
enable_language(RC)

if(CMAKE_BUILD_TYPE STREQUAL "Release")
  # Paths in the code (__FILE__ in assertions) name the source tree, not this machine's.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
endif()
add_link_options(-Wl,--no-insert-timestamp)

# The resources of program `target`, shipped as `file`, described by `description`.
function(fqm_windows_resources target file description)
  set(FQM_RC_FILE ${file})
  set(FQM_RC_DESCRIPTION ${description})
  string(REPLACE "." "-" FQM_RC_NAME ${file})
  set(FQM_ICO ${PROJECT_BINARY_DIR}/windows/fqm.ico)
  set(FQM_MANIFEST ${PROJECT_BINARY_DIR}/windows/${FQM_RC_NAME}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/fqm.manifest.in ${FQM_MANIFEST} @ONLY)
  set(rc ${PROJECT_BINARY_DIR}/windows/${FQM_RC_NAME}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/fqm.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${FQM_ICO};${FQM_MANIFEST}")
  target_sources(${target} PRIVATE ${rc})
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_link_options(${target} PRIVATE -s)
  endif()
endfunction()

function(fqm_windows_programs)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/windows/fqm.ico
    COMMAND ${FQM_MAKE_ICON} --ico fqm.ico 16 20 24 32 40 48 64 96 128 256
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/windows
    DEPENDS ${FQM_MAKE_ICON}
    COMMENT "Drawing the icon"
    VERBATIM)

  target_link_options(fqm PRIVATE -mwindows)
  fqm_windows_resources(fqm fqm.exe "fqm, the scalar network tester's program")

  add_executable(fqm_com ${PROJECT_SOURCE_DIR}/src/platform/host/system/launcher_win32.cpp)
  set_target_properties(fqm_com PROPERTIES OUTPUT_NAME fqm SUFFIX .com)
  fqm_windows_resources(fqm_com fqm.com "fqm from a command prompt (starts fqm.exe and waits)")
  install(TARGETS fqm_com RUNTIME DESTINATION bin)
endfunction()
