// SPDX-License-Identifier: GPL-2.0-or-later
// The two trace buffers, the frequency axis reset and the live sweep.
#pragma once
#include <cstdint>

constexpr int kTracePoints = 200;
// Indexed 1 to 200; slot 0 is unused.
extern int16_t NewTrace[kTracePoints + 1];
extern int16_t ShownTrace[kTracePoints + 1];

// Colour an old point at `height` is erased with: grid grey on multiples of 40, else blue.
int EraseColour(int32_t height);
void ResetRange(int16_t x0, int16_t y0, int32_t f0, int32_t step);
void RunSweep(int16_t x0, int16_t y0);
void ResetTraces();  // both buffers to 0 (tests)
