# SPDX-License-Identifier: GPL-2.0-or-later
# 32-bit Arm Debian (armhf, ARMv7 with hardware floating point): Raspberry Pi OS 32-bit on an
# ARMv7 or later Pi.
set(FQM_CROSS_TRIPLE arm-linux-gnueabihf)
set(FQM_CROSS_PROCESSOR armv7l)
set(FQM_CROSS_QEMU qemu-arm-static)
set(FQM_DEB_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
