// SPDX-License-Identifier: GPL-2.0-or-later
// The glyph tables of the two screen fonts, generated at build time (tools/make_fonts.cpp)
// from Debian's console fonts and Hershey fonts. Code page 437 throughout.
#pragma once
#include <cstdint>

namespace pc {

// 8 x 8 bitmap font: 8 rows per code, bit 7 is the leftmost column.
extern const uint8_t kBitmapFont[256][8];

// Small stroked font. A glyph is polylines of (x, y) pixel offsets from the text's top-left
// corner: capitals fill rows 0 to 6 (the baseline row), descenders rows 7 and 8. A pair
// (kPenUp, kPenUp) starts a new polyline; a polyline of one point is a single pixel.
constexpr int8_t kPenUp = -128;
struct StrokeGlyph {
  uint16_t first;  // index of the first (x, y) pair in kSmallFontPoints
  uint16_t count;  // number of pairs, pen-ups included
  uint8_t advance;
};
extern const StrokeGlyph kSmallGlyphs[256];
extern const int8_t kSmallFontPoints[];

}  // namespace pc
