// SPDX-License-Identifier: GPL-2.0-or-later
// The program's icon: a sweep trace on the blue screen, in the VGA palette. The window sets it
// and the build writes it as the desktop icon (tools/make_icon.cpp), from this one drawing.
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

// The icon at `size` x `size` pixels (8 to 1024), row-major palette indices; kClearPixel
// (platform/video/screenshot.h) outside its round corners.
std::vector<uint8_t> DrawIcon(int size);
// The same as 0xAARRGGBB pixels (clear pixels are 0).
std::vector<uint32_t> IconArgb(int size);

}  // namespace pc
