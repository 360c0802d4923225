# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (POSIX threads flavour, for
# std::thread). The cross-built SDL2 and libpng sit in FQM_WINDOWS_DEPS (see
# tools/build-windows.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FQM_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FQM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FQM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FQM_MINGW_TRIPLE}-windres)

set(FQM_WINDOWS_DEPS "" CACHE PATH "Prefix holding the cross-built SDL2 and libpng")
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${FQM_MINGW_TRIPLE})
if(FQM_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${FQM_WINDOWS_DEPS})
  list(PREPEND CMAKE_PREFIX_PATH ${FQM_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in: the C++ runtime, winpthread and the libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The test programs run under wine (see cmake/wine-run.sh.in).
find_program(FQM_WINE NAMES wine)
find_program(FQM_WINESERVER NAMES wineserver)
