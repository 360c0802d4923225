// SPDX-License-Identifier: GPL-2.0-or-later
// The standard VGA palette, on its own so that the build's icon tool (tools/make_icon.cpp)
// draws in the screen's colours without the rest of the platform.
#pragma once
#include <cstdint>

namespace pc {

// The 16 colours as 0xRRGGBB.
inline constexpr uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Colour `index` (taken modulo 16) as 0xRRGGBB.
constexpr uint32_t PaletteColour(int index) {
  return kPalette[index & 15];
}

}  // namespace pc
