// SPDX-License-Identifier: GPL-2.0-or-later
// The BGI-style drawing operations on the framebuffer, the two fonts and screenshots.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/graph.h"
#include "platform/machine_state.h"
#include "platform/video/font_data.h"
#include "platform/video/framebuffer.h"
#include "platform/video/screenshot.h"
#include "support/frame_probe.h"
#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

class Graphics : public testing::Test {
 protected:
  void SetUp() override {
    int driver = kVga, mode = kVgaHi;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), kGrOk);
  }
  ScopedMachine machine_;
};

TEST_F(Graphics, InitGraphDefaults) {
  EXPECT_EQ(GetColor(), 15);
  EXPECT_EQ(GetX(), 0);
  EXPECT_EQ(GetY(), 0);
  EXPECT_EQ(TextWidth("Title"), 40);  // the 8 x 8 font at size 1
  EXPECT_EQ(CountOther(0), 0);
  // The viewport is the whole screen, with clipping on.
  PutPixel(0, 0, 4);
  PutPixel(639, 479, 4);
  PutPixel(640, 10, 4);
  PutPixel(10, -1, 4);
  EXPECT_EQ(ScreenPixel(0, 0), 4);
  EXPECT_EQ(ScreenPixel(639, 479), 4);
  EXPECT_EQ(CountOther(0), 2);
}

TEST_F(Graphics, InitGraphRefusesOtherDrivers) {
  int driver = 3, mode = 0;
  InitGraph(driver, mode, "");
  EXPECT_EQ(driver, kGrInvalidDriver);
  EXPECT_EQ(GraphResult(), kGrInvalidDriver);
  EXPECT_EQ(GraphResult(), kGrOk);  // reading the result resets it
  driver = 0;                       // detection finds the VGA
  InitGraph(driver, mode, "");
  EXPECT_EQ(driver, kVga);
  EXPECT_EQ(mode, kVgaHi);
  EXPECT_EQ(GraphResult(), kGrOk);
}

TEST_F(Graphics, ViewportCoordinatesAreRelativeAndClipped) {
  SetViewPort(100, 200, 199, 249, true);
  PutPixel(0, 0, 4);
  PutPixel(99, 49, 4);
  PutPixel(100, 0, 4);  // outside, right
  PutPixel(-1, 0, 4);   // outside, left
  PutPixel(0, 50, 4);   // outside, below
  Line(-1000, 10, 5000, 10);
  EXPECT_EQ(ScreenPixel(100, 200), 4);
  EXPECT_EQ(ScreenPixel(199, 249), 4);
  const InkBox line = FindInk(15);
  EXPECT_EQ(line.left, 100);
  EXPECT_EQ(line.right, 199);
  EXPECT_EQ(line.top, 210);
  EXPECT_EQ(line.bottom, 210);
  EXPECT_EQ(CountOther(0), 2 + 100);
  EXPECT_EQ(GetPixel(0, 0), 4);  // GetPixel is viewport-relative too

  // Text is clipped at the viewport edge as well.
  SetTextStyle(kSmallFont, kHorizDir, 0);
  OutTextXY(90, 20, "WWWW");
  EXPECT_LE(FindInk(15, 0, 215, 639, 479).right, 199);
  EXPECT_GT(FindInk(15, 0, 215, 639, 479).count, 0);
}

TEST_F(Graphics, WithoutClippingOnlyTheScreenEdgeCuts) {
  SetViewPort(100, 200, 199, 249, false);
  PutPixel(150, 5, 4);      // beyond the viewport: drawn
  PutPixel(-101, -201, 4);  // beyond the screen: dropped
  Line(-2000, 0, 2000, 0);
  EXPECT_EQ(ScreenPixel(250, 205), 4);
  EXPECT_EQ(FindInk(4).count, 1);
  EXPECT_EQ(FindInk(15).left, 0);
  EXPECT_EQ(FindInk(15).right, 639);
}

TEST_F(Graphics, SetViewPortRefusesBadRectangles) {
  const int bad[][4] = {
      {-1, 0, 10, 10}, {0, 0, 640, 10}, {0, 0, 10, 480}, {20, 0, 10, 10}, {0, 20, 10, 10}};
  SetViewPort(10, 10, 20, 20, true);
  for (const auto& r : bad) {
    SetViewPort(r[0], r[1], r[2], r[3], true);
    EXPECT_EQ(GraphResult(), kGrError) << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
  }
  PutPixel(0, 0, 4);  // still in the viewport set before
  EXPECT_EQ(ScreenPixel(10, 10), 4);
}

TEST_F(Graphics, LinesIncludeBothEndPoints) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {{10, 10, 10, 10},  {10, 10, 50, 10}, {50, 10, 10, 10}, {10, 10, 10, 60},
                        {10, 60, 10, 10},  {10, 10, 60, 60}, {60, 10, 10, 60}, {10, 10, 70, 31},
                        {10, 10, 13, 100}, {70, 31, 10, 10}};
  for (const Case& c : cases) {
    ScopedMachine fresh;
    Line(c.x1, c.y1, c.x2, c.y2);
    const int length = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1;
    EXPECT_EQ(ScreenPixel(c.x1, c.y1), 15) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(ScreenPixel(c.x2, c.y2), 15) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(CountOther(0), length) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    const InkBox box = FindInk(15);
    EXPECT_EQ(box.left, std::min(c.x1, c.x2));
    EXPECT_EQ(box.bottom, std::max(c.y1, c.y2));
  }
}

TEST_F(Graphics, FarAwayEndPointsStillDrawTheVisiblePart) {
  Line(-2000000000, 5, 2000000000, 5);
  Line(7, 2147483647, 7, -2147483647 - 1);
  Line(-1000000, -1000000, 1000000, 1000000);  // through (0,0) .. (479,479)
  EXPECT_EQ(FindInk(15, 0, 5, 639, 5).count, 640);
  EXPECT_EQ(FindInk(15, 7, 0, 7, 479).count, 480);
  for (int i = 0; i < 480; i += 37) EXPECT_EQ(ScreenPixel(i, i), 15) << i;
}

TEST_F(Graphics, ClearViewPortFillsOnlyTheViewportWithTheBackground) {
  SetBkColor(1);
  SetViewPort(300, 420, 550, 442, true);
  MoveTo(30, 5);
  ClearViewPort();
  EXPECT_EQ(GetX(), 0);
  EXPECT_EQ(GetY(), 0);
  const InkBox box = FindInk(1);
  EXPECT_EQ(box.left, 300);
  EXPECT_EQ(box.top, 420);
  EXPECT_EQ(box.right, 550);
  EXPECT_EQ(box.bottom, 442);
  EXPECT_EQ(box.count, 251 * 23);
  EXPECT_EQ(CountOther(0), 251 * 23);
}

TEST_F(Graphics, CurrentPosition) {
  MoveTo(40, 30);
  SetViewPort(10, 10, 300, 300, true);  // a new viewport starts at its corner
  EXPECT_EQ(GetX(), 0);
  EXPECT_EQ(GetY(), 0);
  SetTextStyle(kSmallFont, kHorizDir, 0);
  MoveTo(20, 5);
  OutTextXY(100, 100, "Wert : ");
  EXPECT_EQ(GetX(), 20);  // OutTextXY leaves it
  OutText("Wert : ");
  EXPECT_EQ(GetX(), 60);  // OutText advances by the width
  EXPECT_EQ(GetY(), 5);
  OutText("1");
  EXPECT_EQ(GetX(), 66);
  // OutText draws at the current position, OutTextXY at its own.
  const InkBox first = FindInk(15, 0, 0, 639, 50);
  EXPECT_EQ(first.left, 10 + 20);
  EXPECT_EQ(first.top, 10 + 5);
  EXPECT_EQ(FindInk(15, 0, 100, 639, 479).top, 110);
}

TEST_F(Graphics, ColoursOfLinesTextAndPixels) {
  SetColor(7);
  EXPECT_EQ(GetColor(), 7);
  Line(0, 0, 9, 0);
  OutTextXY(0, 10, "A");
  PutPixel(0, 30, 12);  // PutPixel takes its own colour
  EXPECT_EQ(FindInk(7, 0, 0, 639, 0).count, 10);
  EXPECT_GT(FindInk(7, 0, 10, 7, 17).count, 0);
  EXPECT_EQ(FindInk(15).count, 0);
  EXPECT_EQ(ScreenPixel(0, 30), 12);
  SetColor(23);  // colours are taken modulo 16
  EXPECT_EQ(GetColor(), 7);
}

TEST_F(Graphics, StandardVgaPalette) {
  const uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PaletteColour(i), expected[i]) << i;
}

TEST_F(Graphics, EveryDrawingOperationCountsAsAChange) {
  uint64_t before = FrameGeneration();
  auto changed = [&before] {
    const uint64_t now = FrameGeneration();
    const bool moved = now != before;
    before = now;
    return moved;
  };
  PutPixel(1, 1, 2);
  EXPECT_TRUE(changed());
  Line(0, 0, 5, 5);
  EXPECT_TRUE(changed());
  ClearViewPort();
  EXPECT_TRUE(changed());
  OutTextXY(0, 0, "x");
  EXPECT_TRUE(changed());
  OutText("x");
  EXPECT_TRUE(changed());
  MoveTo(3, 3);
  SetColor(3);
  EXPECT_FALSE(changed());
}

// ---- fonts ----

TEST_F(Graphics, SmallFontAdvances) {
  SetTextStyle(kSmallFont, kHorizDir, 0);
  EXPECT_EQ(TextWidth("Start(f)requenz : "), 102);
  EXPECT_EQ(TextWidth("Wert : "), 40);
  EXPECT_EQ(TextWidth(""), 0);
  const std::string narrow = "():Ifilt";
  for (int code = 32; code <= 254; ++code) {
    const char c = static_cast<char>(code);
    const int expected = narrow.find(c) != std::string::npos ? 5 : c == '.' ? 4 : 6;
    EXPECT_EQ(TextWidth(std::string(1, c)), expected) << code;
  }
}

// The ink of one character drawn at (100, 100) in the small font.
InkBox SmallGlyphInk(unsigned char code) {
  ScopedMachine fresh;
  SetTextStyle(kSmallFont, kHorizDir, 0);
  OutTextXY(100, 100, std::string(1, static_cast<char>(code)));
  return FindInk(15);
}

TEST_F(Graphics, SmallFontRowsFromTheTopLeftCorner) {
  // Capitals and digits: top at the text position, 7 rows down to the baseline row.
  for (char c : std::string("ABCDEFHIKLMNPRSTUVWXYZ0123456789")) {
    const InkBox ink = SmallGlyphInk(c);
    EXPECT_EQ(ink.top, 100) << c;
    EXPECT_EQ(ink.bottom, 106) << c;
  }
  // Descenders reach 2 rows below the baseline.
  for (char c : std::string("gjpqy")) EXPECT_EQ(SmallGlyphInk(c).bottom, 108) << c;
  for (char c : std::string("acemnorsuvwxz")) {
    const InkBox ink = SmallGlyphInk(c);
    EXPECT_GT(ink.top, 100) << c;
    EXPECT_EQ(ink.bottom, 106) << c;
  }
  EXPECT_EQ(SmallGlyphInk('.').bottom, 106);  // the point sits on the baseline
  const InkBox u = SmallGlyphInk(0x81);       // the u with diaeresis of the German texts
  EXPECT_EQ(u.top, 100);
  EXPECT_EQ(u.bottom, 106);
}

TEST_F(Graphics, SmallFontInkStaysInItsCell) {
  // Every character of codes 32..254 stays within its advance and within 10 rows, so lines
  // of text 10 pixels apart never touch; accents over capitals may rise 3 rows above.
  for (int code = 33; code <= 254; ++code) {
    const InkBox ink = SmallGlyphInk(static_cast<unsigned char>(code));
    ASSERT_FALSE(ink.empty()) << code;
    EXPECT_GE(ink.left, 100) << code;
    EXPECT_LT(ink.right, 100 + TextWidth(std::string(1, static_cast<char>(code)))) << code;
    EXPECT_GE(ink.top, code < 128 ? 100 : 97) << code;
    EXPECT_LE(ink.bottom, 109) << code;
  }
  EXPECT_TRUE(SmallGlyphInk(' ').empty());
}

TEST_F(Graphics, KeysWithoutAGlyphShowTheSameMark) {
  const InkBox mark = SmallGlyphInk(0);
  ASSERT_FALSE(mark.empty());
  for (int code : {1, 8, 13, 27, 31, 255}) {
    const InkBox ink = SmallGlyphInk(static_cast<unsigned char>(code));
    EXPECT_EQ(ink.count, mark.count) << code;
    EXPECT_EQ(ink.left, mark.left) << code;
    EXPECT_EQ(ink.bottom, mark.bottom) << code;
  }
  // ... and it is none of the characters that an entry may hold.
  for (char c : std::string("0123456789$+- ABCDEFabcdef")) {
    const InkBox ink = SmallGlyphInk(c);
    EXPECT_FALSE(ink.count == mark.count && ink.left == mark.left && ink.top == mark.top) << c;
  }
}

TEST_F(Graphics, BitmapFontDrawsItsTableAtEightPixels) {
  const std::string text = "Fr\x81";
  OutTextXY(50, 20, text);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char code = static_cast<unsigned char>(text[i]);
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column) {
        const bool set = kBitmapFont[code][row] & (0x80 >> column);
        EXPECT_EQ(ScreenPixel(50 + 8 * static_cast<int>(i) + column, 20 + row), set ? 15 : 0)
            << code << " " << row << " " << column;
      }
  }
  EXPECT_EQ(TextWidth(text), 24);
  // Letters and the umlaut are really there (the table is not empty).
  EXPECT_GT(FindInk(15, 66, 20, 73, 27).count, 8);
}

TEST_F(Graphics, TextStyles) {
  SetTextStyle(kSmallFont, kHorizDir, 0);
  EXPECT_EQ(TextWidth("Wert : "), 40);
  SetTextStyle(7, kHorizDir, 0);  // no such font: the style stays
  EXPECT_EQ(GraphResult(), kGrInvalidFont);
  EXPECT_EQ(TextWidth("Wert : "), 40);
  SetTextStyle(kDefaultFont, kHorizDir, 1);
  OutTextXY(0, 0, "l");
  const int single = FindInk(15).count;
  SetTextStyle(kDefaultFont, kHorizDir, 2);
  EXPECT_EQ(TextWidth("ab"), 32);
  OutTextXY(100, 0, "l");
  EXPECT_EQ(FindInk(15, 100).count, 4 * single);  // twice the size
}

// ---- registration, results, closing ----

TEST_F(Graphics, RegistrationSucceedsAndReportsInjectedFaults) {
  EXPECT_GE(RegisterBGIdriver(), 0);
  EXPECT_GE(RegisterBGIfont(), 0);
  EXPECT_EQ(GraphResult(), kGrOk);
  SetRegistrationFaults(kGrNotDetected, kGrInvalidFont);
  EXPECT_LT(RegisterBGIdriver(), 0);
  EXPECT_EQ(GraphResult(), kGrNotDetected);
  EXPECT_LT(RegisterBGIfont(), 0);
  EXPECT_EQ(GraphResult(), kGrInvalidFont);
}

TEST_F(Graphics, EveryErrorCodeHasAText) {
  std::vector<std::string> texts;
  for (int code : {kGrOk, kGrNotDetected, kGrFileNotFound, kGrInvalidDriver, kGrNoLoadMem, kGrError,
                   kGrInvalidFont, -99}) {
    const std::string text = GraphErrorMsg(code);
    EXPECT_FALSE(text.empty()) << code;
    for (const std::string& other : texts) EXPECT_NE(text, other) << code;
    texts.push_back(text);
  }
}

TEST_F(Graphics, ScreenshotHoldsThePictureInVgaColours) {
  TempDir dir;
  SetBkColor(1);
  ClearViewPort();
  PutPixel(3, 4, 14);
  SetColor(7);
  Line(0, 479, 639, 479);
  const HostResult saved = SaveScreenshot(dir.File("s.png"));
  ASSERT_TRUE(saved.ok()) << HostMessage(saved);
  const Image image = ReadPng(dir.File("s.png"));
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  EXPECT_EQ(image.At(0, 0), 0x0000AAu);
  EXPECT_EQ(image.At(3, 4), 0xFFFF55u);
  EXPECT_EQ(image.At(320, 479), 0xAAAAAAu);
}

// Every screenshot of the machine (F12, <shot FILE>, --screenshot) says a failure one way.
TEST_F(Graphics, ScreenshotIntoAMissingFolderFailsAndSaysSo) {
  TempDir dir;
  const std::string file = dir.File("no/such/s.png");
  const HostResult saved = SaveScreenshot(file);
  EXPECT_TRUE(saved.failed());
  EXPECT_EQ(saved.op, HostOp::kWriteImage);
  EXPECT_EQ(saved.code, ENOENT);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(TakeScreenshot(file));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "fqm: screenshot " + file + ": " + std::strerror(ENOENT) + "\n");
  EXPECT_FALSE(FileExists(file));
}

TEST_F(Graphics, CloseGraphWritesTheScreenshotFirst) {
  TempDir dir;
  SetScreenshotOnClose(dir.File("close.png"));
  PutPixel(10, 10, 9);
  CloseGraph();
  const Image image = ReadPng(dir.File("close.png"));
  ASSERT_EQ(image.width, 640);
  EXPECT_EQ(image.At(10, 10), 0x5555FFu);
}

// The window thread copies frames while the main line draws; once the drawing stops, a copy
// taken at the final generation holds the final picture. (ThreadSanitizer checks the rest.)
TEST_F(Graphics, FramesCopiedWhileDrawingEndAtTheFinalPicture) {
  std::atomic<bool> done{false};
  std::atomic<uint64_t> copied_generation{0};
  std::vector<uint8_t> copy(kFramePixels);
  std::thread reader([&] {
    for (;;) {
      const bool last = done.load();
      const uint64_t generation = FrameGeneration();
      CopyFrameBuffer(copy.data());
      copied_generation = generation;
      if (last) break;
    }
  });
  for (int y = 0; y < 480; ++y) {
    SetColor(y % 16);
    Line(0, y, 639, y);
  }
  done = true;
  reader.join();
  EXPECT_EQ(copied_generation.load(), FrameGeneration());
  for (int y = 0; y < 480; ++y) EXPECT_EQ(copy[y * 640 + 320], y % 16) << y;
}

}  // namespace
