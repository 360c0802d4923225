// SPDX-License-Identifier: GPL-2.0-or-later

#include "support/frame_probe.h"

#include <algorithm>

#include "platform/graph.h"
#include "platform/video/framebuffer.h"
#include "support/test_support.h"

int ScreenPixel(int x, int y) {
  return FrameBuffer()[y * kScreenWidth + x];
}

InkBox FindInk(int colour, int x1, int y1, int x2, int y2) {
  InkBox box{x2 + 1, y2 + 1, -1, -1, 0};
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (ScreenPixel(x, y) != colour) continue;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
      ++box.count;
    }
  }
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
    for (int c = 0; c < 16 && found < 0; ++c)
      if (PaletteColour(c) == image.pixels[i]) found = c;
    if (found < 0) return {};
    indices[i] = static_cast<uint8_t>(found);
  }
  return indices;
}

bool ShowsText(const std::vector<uint8_t>& frame, int x, int y, const std::string& text, int font,
               int colour) {
  ResetGraphics();
  int driver = kVga, mode = kVgaHi;
  InitGraph(driver, mode, "");
  SetTextStyle(font, kHorizDir, font == kDefaultFont ? 1 : 0);
  SetColor(colour);
  const int width = TextWidth(text);
  OutTextXY(x, y, text);
  bool same = true;
  for (int row = std::max(0, y - 3); row <= std::min(kScreenHeight - 1, y + 9); ++row) {
    for (int column = x; column <= std::min(kScreenWidth - 1, x + width - 1); ++column) {
      const size_t i = static_cast<size_t>(row) * kScreenWidth + column;
      if ((frame[i] == colour) != (FrameBuffer()[i] == colour)) same = false;
    }
  }
  ResetGraphics();
  return same;
}
