// SPDX-License-Identifier: GPL-2.0-or-later
// The program's icon: a sweep trace on the blue screen, in the VGA palette. The window sets it
// and the build writes it as the desktop icon (tools/make_icon.cpp), from this one drawing.
#pragma once
#include <cstdint>
#include <vector>

// The palette index of a transparent icon pixel (the 16 colours are 0 to 15).
constexpr uint8_t kIconClear = 16;

// The icon at `size` x `size` pixels (8 to 1024), row-major palette indices.
std::vector<uint8_t> DrawIcon(int size);
