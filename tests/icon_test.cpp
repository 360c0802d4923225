// SPDX-License-Identifier: GPL-2.0-or-later
// The program's icon at the sizes the desktop uses: the blue screen in round corners, one
// unbroken trace, only the palette's colours; and its PNG file as the window's pixels.
#include "platform/video/icon.h"

#include <gtest/gtest.h>
#include <png.h>

#include <set>
#include <vector>

#include "platform/video/screenshot.h"
#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

constexpr uint8_t kWhite = 15;

// The number of 8-connected groups of `colour` pixels.
int Groups(const std::vector<uint8_t>& pixels, int size, uint8_t colour) {
  std::vector<bool> seen(pixels.size());
  int groups = 0;
  for (size_t start = 0; start < pixels.size(); ++start) {
    if (pixels[start] != colour || seen[start]) continue;
    ++groups;
    std::vector<size_t> todo{start};
    seen[start] = true;
    while (!todo.empty()) {
      const int x = static_cast<int>(todo.back() % size), y = static_cast<int>(todo.back() / size);
      todo.pop_back();
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= size || ny >= size) continue;
          const size_t n = static_cast<size_t>(ny) * size + nx;
          if (pixels[n] == colour && !seen[n]) {
            seen[n] = true;
            todo.push_back(n);
          }
        }
    }
  }
  return groups;
}

TEST(Icon, EverySizeShowsOneTraceOnTheBlueScreen) {
  for (int size : {16, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> icon = DrawIcon(size);
    ASSERT_EQ(icon.size(), static_cast<size_t>(size * size));
    const std::set<uint8_t> colours(icon.begin(), icon.end());
    for (uint8_t c : colours)
      EXPECT_TRUE(c == 1 || c == 7 || c == 8 || c == 15 || c == kClearPixel) << int(c);
    EXPECT_EQ(icon[0], kClearPixel);  // a round corner
    EXPECT_EQ(icon[size * size - 1], kClearPixel);
    // Below the trace's rising side: the screen, or its grid.
    const uint8_t screen = icon[(size * 3 / 4) * size + size * 3 / 10];
    EXPECT_TRUE(screen == 1 || screen == 8) << int(screen);
    EXPECT_EQ(Groups(icon, size, kWhite), 1);  // the trace has no gaps
    // The peak stands high, the ends low: a band-pass.
    int top = size;
    for (int i = 0; i < size * size; ++i)
      if (icon[i] == kWhite) top = std::min(top, i / size);
    EXPECT_LT(top, size / 4);
  }
}

TEST(Icon, PngFileHoldsTheWindowsPixels) {
  TempDir dir;
  const std::string file = dir.File("fqm.png");
  const HostResult written = WritePalettePng(file, DrawIcon(48).data(), 48, 48);
  ASSERT_TRUE(written.ok()) << HostMessage(written);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, file.c_str()));
  png.format = PNG_FORMAT_ARGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr));
  ASSERT_EQ(png.width, 48u);
  const std::vector<uint32_t> expected = IconArgb(48);
  for (size_t i = 0; i < expected.size(); ++i) {
    const uint32_t argb = uint32_t{bytes[4 * i]} << 24 | uint32_t{bytes[4 * i + 1]} << 16 |
                          uint32_t{bytes[4 * i + 2]} << 8 | bytes[4 * i + 3];
    // Clear pixels are transparent, whatever colour they carry.
    ASSERT_EQ(argb >> 24 == 0 ? 0 : argb, expected[i]) << "pixel " << i;
  }
}

}  // namespace
