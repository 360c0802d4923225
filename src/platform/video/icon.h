// SPDX-License-Identifier: GPL-2.0-or-later
// The program's icon: a sweep trace on the blue screen, in the VGA palette. The build draws it
// (tools/make_icon.cpp) as the desktop icon, the Windows icon and the window's pixels
// (platform/video/icon_data.h), all from this one drawing.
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
