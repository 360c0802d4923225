// SPDX-License-Identifier: GPL-2.0-or-later
// Level byte to pixel height and dB: height 0 is -80 dB, 320 is 0 dB, 4 pixels per dB.
#pragma once
#include <cstdint>

int32_t LevelToPixels(uint8_t level);
int32_t PixelsToDb(int32_t height);
int32_t LevelToDb(uint8_t level);
