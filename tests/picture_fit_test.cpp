// SPDX-License-Identifier: GPL-2.0-or-later
// The picture fitted into a window: where it stands, and its pixels against an area average of
// the framebuffer worked out in floating point.
#include "platform/video/picture_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/video/framebuffer.h"
#include "support/frame_probe.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// Checks the geometry of the fitted picture, the way back from window points to picture points,
// and the pixels the scaler draws. The Scaler fixture fills a framebuffer with fine detail, and
// its Draw prepares the scaler for a size before drawing all of it. Partial redraws build on that
// preparation: Reach turns a changed framebuffer box into the target area to draw again.
TEST(FitPicture, WholeCentredAndFourToThree) {
  struct Case {
    int width, height;
    PictureRect fit;
  };
  // The tighter side sets the size and the rest is halved. For 1366 x 768 the height gives 768 * 4
  // / 3 = 1024, leaving 342, so x is 171. For 400 x 360 the width gives a height of 300, leaving
  // 60, so y is 30. An empty window still gets a picture of one pixel.
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1280, 960, {0, 0, 1280, 960}},
      {1366, 768, {171, 0, 1024, 768}},
      {1000, 700, {33, 0, 933, 700}},
      {640, 1000, {0, 260, 640, 480}},
      {480, 360, {0, 0, 480, 360}},
      {400, 360, {0, 30, 400, 300}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {1, 1, {0, 0, 1, 1}},
      {0, 0, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPicture(c.width, c.height), c.fit) << c.width << " x " << c.height;
  }
}

class Scaler : public testing::Test {
 protected:
  Scaler() : frame_(kFramePixels) {
    // Something of everything: one-pixel lines in both directions, single pixels, blocks, and
    // every colour side by side.
    std::srand(7);
    for (int i = 0; i < kFramePixels; ++i) frame_[i] = 1;
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) {
        // Later rules win: the colour band paints over the lines, and the scattered pixels over
        // both. In the band each colour is 8 pixels wide, so all 16 repeat every 128 pixels.
        uint8_t& p = frame_[y * kFrameWidth + x];
        if (x % 80 == 50 || y % 40 == 20) p = 7;
        if (y >= 400 && y < 416) p = static_cast<uint8_t>(x / 8 % 16);
        if (std::rand() % 50 == 0) p = 15;
      }
    for (int i = 0; i < 16; ++i) mapped_[i] = 0xFF000000u | PaletteColour(i);
  }

  // The picture at `width` x `height`, drawn whole.
  std::vector<uint32_t> Draw(int width, int height) {
    scaler_.Prepare(width, height);
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    // The last argument is the length of a row in bytes, four for each pixel.
    scaler_.Draw(frame_.data(), mapped_, PictureRect{0, 0, width, height},
                 reinterpret_cast<uint8_t*>(out.data()), width * 4);
    return out;
  }

  std::vector<uint8_t> frame_;
  uint32_t mapped_[16];
  PictureScaler scaler_;
};

TEST_F(Scaler, WholeMultiplesAreCrispBlocks) {
  for (int scale : {1, 2, 3}) {
    const std::vector<uint32_t> out = Draw(kFrameWidth * scale, kFrameHeight * scale);
    // Counted and checked once for each scale, so a broken scaler gives one failure and not one
    // for each pixel. At scale 3 the target pixel (7, 4) must show framebuffer pixel (2, 1).
    int wrong = 0;
    for (int y = 0; y < kFrameHeight * scale; ++y)
      for (int x = 0; x < kFrameWidth * scale; ++x)
        wrong += out[static_cast<size_t>(y) * kFrameWidth * scale + x] !=
                 mapped_[frame_[(y / scale) * kFrameWidth + x / scale]];
    EXPECT_EQ(wrong, 0) << "scale " << scale;
  }
}

TEST_F(Scaler, OtherSizesAverageTheAreaCovered) {
  // Up, up by little, down: each pixel within rounding of the exact average, and the pixels
  // inside a framebuffer pixel exactly its colour.
  for (const auto& [width, height] :
       {std::pair{933, 700}, std::pair{1024, 768}, std::pair{700, 525}, std::pair{480, 360},
        std::pair{320, 240}, std::pair{203, 152}}) {
    const std::vector<uint32_t> out = Draw(width, height);
    int off = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int shift : {0, 8, 16}) {
          // Takes one colour channel of the pixel; the top byte is not compared.
          const int got = out[static_cast<size_t>(y) * width + x] >> shift & 0xFF;
          off += std::abs(got - AreaAverage(frame_, width, height, x, y, shift)) > 2.0;
        }
    EXPECT_EQ(off, 0) << width << " x " << height;
  }
}

TEST_F(Scaler, AChangedBoxRedrawnAloneMatchesAWholeRedraw) {
  for (const auto& [width, height] :
       {std::pair{933, 700}, std::pair{480, 360}, std::pair{1280, 960}}) {
    // Starts as a complete picture and then gets only the boxes' redraws, so a pixel that Reach
    // leaves out keeps its old colour and fails the comparison.
    std::vector<uint32_t> partial = Draw(width, height);
    // A sweep point and a readout change.
    const PictureRect boxes[] = {
        {123, 77, 1, 1}, {300, 420, 251, 23}, {0, 0, 1, 480}, {639, 479, 1, 1}};
    for (const PictureRect& box : boxes) {
      for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x)
          frame_[y * kFrameWidth + x] = static_cast<uint8_t>((x + y) % 16);
      // The reach can be larger than the box: at 933 wide, framebuffer column 123 covers about
      // 179.3 to 180.8 and so touches target columns 179 and 180.
      const PictureRect reach = scaler_.Reach(box);
      scaler_.Draw(frame_.data(), mapped_, reach, reinterpret_cast<uint8_t*>(partial.data()),
                   width * 4);
    }
    // Exact equality, with no rounding allowance: a partial redraw must give the very pixels of a
    // whole one.
    EXPECT_TRUE(partial == Draw(width, height)) << width << " x " << height;
  }
}

// A window of 1000 x 480 has bars of 180 on both sides, so x = 179 misses, 180 is picture column
// 0, 819 is column 639 and 820 misses again.
TEST(FitPicture, WindowPointsBackToPicturePoints) {
  const struct {
    int width, height, x, y;
    bool inside;
    int picture_x, picture_y;
  } cases[] = {
      {640, 480, 0, 0, true, 0, 0},      {640, 480, 639, 479, true, 639, 479},
      {1280, 960, 3, 5, true, 1, 2},     {1000, 480, 179, 10, false, 0, 0},
      {1000, 480, 180, 10, true, 0, 10}, {1000, 480, 819, 479, true, 639, 479},
      {1000, 480, 820, 10, false, 0, 0}, {640, 600, 20, 59, false, 0, 0},
  };
  for (const auto& c : cases) {
    // PicturePoint overwrites the coordinates it is given, so it gets copies and the message can
    // still name the window point.
    int x = c.x, y = c.y;
    const bool inside = PicturePoint(FitPicture(c.width, c.height), x, y);
    EXPECT_EQ(inside, c.inside) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    // For a miss the coordinates are not compared; the zeros in the table only fill the columns.
    if (inside && c.inside) {
      EXPECT_EQ(x, c.picture_x);
      EXPECT_EQ(y, c.picture_y);
    }
  }
}

}  // namespace
