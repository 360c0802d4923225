# SPDX-License-Identifier: GPL-2.0-or-later
# The icon, drawn at build time by tools/make_icon.cpp from the icon's one drawing
# (src/platform/video/icon.cpp), on the build machine: the window's pixels at the sizes of the
# desktop's icon theme as a generated source, and (packaging.cmake, windows.cmake) the theme's
# PNG files and the Windows icon file.
include(${CMAKE_CURRENT_LIST_DIR}/build_tools.cmake)
fqm_build_tool(make_icon FQM_MAKE_ICON
  SOURCES ${PROJECT_SOURCE_DIR}/tools/make_icon.cpp ${PROJECT_SOURCE_DIR}/src/platform/video/icon.cpp
  LIBRARIES png TARGETS PNG::PNG)

set(FQM_ICON_SIZES 16 32 48 64 128 256)
set(FQM_ICON_SOURCE ${PROJECT_BINARY_DIR}/generated/icon_data.cpp)
add_custom_command(
  OUTPUT ${FQM_ICON_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND ${FQM_MAKE_ICON} --table ${FQM_ICON_SOURCE} ${FQM_ICON_SIZES}
  DEPENDS ${FQM_MAKE_ICON}
  COMMENT "Drawing the window's icon"
  VERBATIM)
list(APPEND FQM_GENERATED_SOURCES ${FQM_ICON_SOURCE})
