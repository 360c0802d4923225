// SPDX-License-Identifier: GPL-2.0-or-later
// Looking at the framebuffer from tests: pixels in screen coordinates and the box that the
// pixels of one colour cover.
#pragma once
#include <cstdint>

struct InkBox {
  int left = 0, top = 0, right = -1, bottom = -1;  // empty when right < left
  int count = 0;
  bool empty() const { return count == 0; }
};

// The palette index at screen (x, y), whatever the viewport.
int ScreenPixel(int x, int y);
// The pixels of `colour` inside the screen rectangle (x1, y1)-(x2, y2), corners included.
InkBox FindInk(int colour, int x1 = 0, int y1 = 0, int x2 = 639, int y2 = 479);
// How many pixels of the whole screen differ from `colour`.
int CountOther(int colour);

#include <string>
#include <vector>

// A copy of the framebuffer as it stands.
std::vector<uint8_t> Snapshot();
// A PNG screenshot (as ReadPng gives it) back in palette indices; empty if not 640 x 480 or
// if a colour is not one of the palette.
struct Image;
std::vector<uint8_t> PaletteIndices(const Image& image);
// True when, in the cell of `text` at (x, y) (its width, rows y - 3 to y + 9), the pixels of
// `colour` in `frame` are exactly those that `text` alone draws there. Resets the graphics.
bool ShowsText(const std::vector<uint8_t>& frame, int x, int y, const std::string& text, int font,
               int colour);

// Channel `shift` (0 blue, 8 green, 16 red) of pixel (x, y) of `frame` (palette indices,
// 640 x 480) shown at `width` x `height`: the colours averaged over the area the pixel covers.
double AreaAverage(const std::vector<uint8_t>& frame, int width, int height, int x, int y,
                   int shift);
// How many pixels of `window` differ from `frame` shown in the rectangle (left, top, width,
// height) of it by more than `tolerance` in a channel; pixels outside it must be black. -1
// when the sizes do not fit.
int PixelsOff(const Image& window, const std::vector<uint8_t>& frame, int left, int top, int width,
              int height, int tolerance = 2);

// The picture the window shows over framebuffer `frame` while a port the program opened is
// wired to the simulated tester: `frame` with "COMn: SIMULATED TESTER, not a measurement" in
// black on a yellow strip along the bottom right corner, 10 rows high. Screenshots never hold it.
std::vector<uint8_t> WithSimBanner(const std::vector<uint8_t>& frame, int com = 2);
