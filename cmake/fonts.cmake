# SPDX-License-Identifier: GPL-2.0-or-later
# Glyph tables for the screen fonts, generated from Debian's font data at build time:
# console-data (8 x 8 console fonts) and hershey-fonts-data (Hershey stroke fonts).
find_package(ZLIB REQUIRED)

find_file(FQM_FONT_CP865 cp865-8x8.psf.gz PATHS /usr/share/consolefonts /usr/share/kbd/consolefonts
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(FQM_FONT_CP850 cp850-8x8.psf.gz PATHS /usr/share/consolefonts /usr/share/kbd/consolefonts
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(FQM_FONT_ROMAN futural.jhf PATHS /usr/share/hershey-fonts NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH)
find_file(FQM_FONT_GREEK greek.jhf PATHS /usr/share/hershey-fonts NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH)
foreach(font FQM_FONT_CP865 FQM_FONT_CP850 FQM_FONT_ROMAN FQM_FONT_GREEK)
  if(NOT ${font})
    message(FATAL_ERROR "Font data missing (${font}): install the Debian packages "
      "console-data and hershey-fonts-data")
  endif()
endforeach()

# The generator runs on the build machine.
include(${CMAKE_CURRENT_LIST_DIR}/build_tools.cmake)
fqm_build_tool(make_fonts FQM_MAKE_FONTS SOURCES ${PROJECT_SOURCE_DIR}/tools/make_fonts.cpp
  LIBRARIES z TARGETS ZLIB::ZLIB)

set(FQM_FONT_SOURCE ${PROJECT_BINARY_DIR}/generated/font_data.cpp)
add_custom_command(
  OUTPUT ${FQM_FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND ${FQM_MAKE_FONTS} ${FQM_FONT_SOURCE} ${FQM_FONT_CP865} ${FQM_FONT_CP850}
    ${FQM_FONT_ROMAN} ${FQM_FONT_GREEK}
  DEPENDS ${FQM_MAKE_FONTS} ${FQM_FONT_CP865} ${FQM_FONT_CP850} ${FQM_FONT_ROMAN} ${FQM_FONT_GREEK}
  COMMENT "Generating the screen font tables"
  VERBATIM)
set(FQM_GENERATED_SOURCES ${FQM_FONT_SOURCE})
