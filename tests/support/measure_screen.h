// SPDX-License-Identifier: GPL-2.0-or-later
// The screen for the measurement tests: graphics started as the program leaves them (blue
// background, small font, colour 15), whole-frame snapshots, and frames built from texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// On the current machine (the test makes a fresh one).
void StartTestScreen();
// The whole screen in the background colour, the viewport the whole screen, colour 15.
void ClearTestScreen();
// The framebuffer as it stands (palette indices, row-major).
std::vector<uint8_t> Screen();
uint8_t PixelAt(int x, int y);

struct PlacedText {
  int x, y;
  std::string text;
};
// The cleared screen with `texts` drawn in colour 15 by OutTextXY; the screen is left cleared.
std::vector<uint8_t> ScreenWithTexts(const std::vector<PlacedText>& texts);
// The pixels where two frames differ, as "(x,y) a->b" for the first few, for failure output.
std::string FrameDifference(const std::vector<uint8_t>& expected,
                            const std::vector<uint8_t>& actual);
