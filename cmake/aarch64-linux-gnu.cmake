# SPDX-License-Identifier: GPL-2.0-or-later
# 64-bit Arm Debian (arm64): Raspberry Pi OS 64-bit on a Pi 3, 4, 5 or Zero 2.
set(FQM_CROSS_TRIPLE aarch64-linux-gnu)
set(FQM_CROSS_PROCESSOR aarch64)
set(FQM_CROSS_QEMU qemu-aarch64-static)
set(FQM_DEB_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
