// SPDX-License-Identifier: GPL-2.0-or-later
// The icon's pixels at the sizes the window carries, drawn at build time (tools/make_icon.cpp
// --table) from the icon's one drawing (platform/video/icon.h), so that a window gets its icon
// without drawing it at start-up.
#pragma once
#include <cstdint>

namespace pc {

struct IconImage {
  int size;               // width and height in pixels
  const uint8_t* pixels;  // size * size palette indices, row-major; kClearPixel outside
};
extern const IconImage kIconImages[];
extern const int kIconImageCount;

}  // namespace pc
