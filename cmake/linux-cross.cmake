# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-compiling for Debian on another processor (included by aarch64-linux-gnu.cmake and
# arm-linux-gnueabihf.cmake, which set FQM_CROSS_TRIPLE, FQM_CROSS_PROCESSOR, FQM_CROSS_QEMU
# and FQM_DEB_ARCHITECTURE): Debian's cross compiler (crossbuild-essential-*) against a root of
# the target's -dev packages in FQM_SYSROOT (tools/cross-root.sh), the built programs run under
# qemu-user with that root's libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${FQM_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${FQM_CROSS_TRIPLE})
set(CMAKE_C_COMPILER ${FQM_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${FQM_CROSS_TRIPLE}-g++)

set(FQM_SYSROOT "" CACHE PATH "Root of the target's -dev packages (tools/cross-root.sh)")
# The same root in the checks that try_compile makes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FQM_SYSROOT)
if(NOT FQM_SYSROOT OR NOT EXISTS ${FQM_SYSROOT}/usr/include)
  message(FATAL_ERROR "No target root in FQM_SYSROOT (\"${FQM_SYSROOT}\"): make it with "
    "tools/cross-root.sh ${FQM_DEB_ARCHITECTURE} DIR")
endif()
set(CMAKE_SYSROOT ${FQM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${FQM_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
  ${FQM_SYSROOT}/usr/lib/${FQM_CROSS_TRIPLE}/pkgconfig:${FQM_SYSROOT}/usr/share/pkgconfig)

# Tests run under qemu-user, with the root's loader and libraries; a program that a test starts
# goes through binfmt_misc, which reads the root from QEMU_LD_PREFIX (tools/test.sh sets both).
find_program(FQM_QEMU ${FQM_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${FQM_QEMU} -L ${FQM_SYSROOT})
