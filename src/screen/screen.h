// SPDX-License-Identifier: GPL-2.0-or-later
// Graphics start-up and the fixed screen: title, menu, grid.
#pragma once
#include <cstdint>

constexpr const char* kTitle = "Frequalometrix V2 Quarn                 ";

// Registers driver and font, enters graphics and draws the whole screen once, including both
// status lines (one measurement). Ends the program with exit code 1 when registration fails.
void InitScreen();
void DrawGrid(int16_t x0, int16_t y0, int32_t f0, int32_t step);
