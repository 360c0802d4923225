// SPDX-License-Identifier: GPL-2.0-or-later

#include "support/frame_probe.h"

#include <algorithm>
#include <cmath>

#include "platform/graph.h"
#include "platform/machine_state.h"
#include "platform/video/font_data.h"
#include "platform/video/framebuffer.h"
#include "support/test_support.h"

// The stand-in's own parts, which this reaches inside.
namespace {
using namespace pc;
}  // namespace

// Reads the emulated screen as one palette index per pixel, row by row, and compares it with
// expected pictures. Some functions look at the live framebuffer, while those that take a `frame`
// work on a copy, such as Snapshot gives, which later drawing leaves alone. PaletteIndices brings
// a screenshot into the same form, so one set of checks serves both. AreaAverage supplies the
// colour that PixelsOff expects of each scaled pixel.
int ScreenPixel(int x, int y) {
  return FrameBuffer()[y * kScreenWidth + x];
}

InkBox FindInk(int colour, int x1, int y1, int x2, int y2) {
  // The box starts inside out, so the first matching pixel sets all four sides through min and
  // max.
  InkBox box{x2 + 1, y2 + 1, -1, -1, 0};
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (ScreenPixel(x, y) != colour) continue;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
      ++box.count;
    }
  }
  // Without a match the inverted start values would remain, so they give way to the default empty
  // box.
  if (box.count == 0) box = InkBox{};
  return box;
}

int CountOther(int colour) {
  int count = 0;
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) count += FrameBuffer()[i] != colour;
  return count;
}

std::vector<uint8_t> Snapshot() {
  return std::vector<uint8_t>(FrameBuffer(), FrameBuffer() + kScreenWidth * kScreenHeight);
}

std::vector<uint8_t> PaletteIndices(const Image& image) {
  if (image.width != kScreenWidth || image.height != kScreenHeight) return {};
  std::vector<uint8_t> indices(image.pixels.size());
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    int found = -1;
    // The lowest index wins where two palette entries share a colour, so the result can differ
    // from the index that was drawn.
    for (int c = 0; c < 16 && found < 0; ++c)
      if (PaletteColour(c) == image.pixels[i]) found = c;
    if (found < 0) return {};
    indices[i] = static_cast<uint8_t>(found);
  }
  return indices;
}

bool ShowsText(const std::vector<uint8_t>& frame, int x, int y, const std::string& text, int font,
               int colour) {
  // Drawn on a scratch machine of its own.
  ScopedMachine scratch;
  int driver = kVga, mode = kVgaHi;
  InitGraph(driver, mode, "");
  SetTextStyle(font, kHorizDir, font == kDefaultFont ? 1 : 0);
  SetColor(colour);
  // Measured after SetTextStyle, since the width depends on the font in force.
  const int width = TextWidth(text);
  OutTextXY(x, y, text);
  bool same = true;
  // Rows are clipped to the screen at both ends, columns only on the right, so x must not be
  // negative.
  for (int row = std::max(0, y - 3); row <= std::min(kScreenHeight - 1, y + 9); ++row) {
    for (int column = x; column <= std::min(kScreenWidth - 1, x + width - 1); ++column) {
      const size_t i = static_cast<size_t>(row) * kScreenWidth + column;
      // Only membership of `colour` is compared: missing and extra ink both fail, but what other
      // colours lie around the text does not matter.
      if ((frame[i] == colour) != (FrameBuffer()[i] == colour)) same = false;
    }
  }
  return same;
}

double AreaAverage(const std::vector<uint8_t>& frame, int width, int height, int x, int y,
                   int shift) {
  // Frame pixels per shown pixel: 2 for a window 320 wide, 2/3 for one 960 wide.
  const double sx = static_cast<double>(kFrameWidth) / width;
  const double sy = static_cast<double>(kFrameHeight) / height;
  const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
  double sum = 0;
  for (int fy = static_cast<int>(y0); fy < kFrameHeight && fy < y1; ++fy) {
    // The part of this frame row that the shown pixel covers; `w` is the same for the column. At
    // width 960, pixel 1 spans 0.67 to 1.33, so columns 0 and 1 weigh 1/3 each.
    const double h = std::min(y1, fy + 1.0) - std::max(y0, static_cast<double>(fy));
    for (int fx = static_cast<int>(x0); fx < kFrameWidth && fx < x1; ++fx) {
      const double w = std::min(x1, fx + 1.0) - std::max(x0, static_cast<double>(fx));
      sum += w * h *
             (PaletteColour(frame[static_cast<size_t>(fy) * kFrameWidth + fx]) >> shift & 0xFF);
    }
  }
  // The weights add up to sx * sy, so dividing by it brings the sum back to 0 to 255.
  return sum / (sx * sy);
}

int PixelsOff(const Image& window, const std::vector<uint8_t>& frame, int left, int top, int width,
              int height, int tolerance) {
  if (frame.size() != static_cast<size_t>(kFramePixels) || left + width > window.width ||
      top + height > window.height)
    return -1;
  int off = 0;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const uint32_t got = window.At(x, y);
      if (x < left || x >= left + width || y < top || y >= top + height) {
        off += got != 0;
        continue;
      }
      for (int shift : {0, 8, 16}) {
        const double want = AreaAverage(frame, width, height, x - left, y - top, shift);
        if (std::abs(static_cast<double>(got >> shift & 0xFF) - want) > tolerance) {
          ++off;
          // Leaves the channel loop, so a pixel wrong in several channels counts once.
          break;
        }
      }
    }
  }
  return off;
}

std::vector<uint8_t> WithSimBanner(const std::vector<uint8_t>& frame, int com) {
  const std::string text = "COM" + std::to_string(com) + ": SIMULATED TESTER, not a measurement";
  // Eight pixels a character plus a margin of 8 on both sides: for COM2 the text has 41
  // characters, so the strip is 344 wide and starts at column 296.
  const int width = static_cast<int>(text.size()) * 8 + 16;
  const int left = 640 - width;
  std::vector<uint8_t> shown = frame;
  for (int y = 470; y < 480; ++y) {
    for (int x = left; x < 640; ++x) shown[y * 640 + x] = 14;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        // The top bit of a glyph row is its leftmost pixel. The eight rows land on 471 to 478,
        // which leaves a yellow line above and below.
        if ((pc::kBitmapFont[static_cast<uint8_t>(text[i])][row] & (0x80 >> column)) != 0) {
          shown[(471 + row) * 640 + left + 8 + static_cast<int>(i) * 8 + column] = 0;
        }
      }
    }
  }
  return shown;
}
