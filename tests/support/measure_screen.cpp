// SPDX-License-Identifier: GPL-2.0-or-later

#include "support/measure_screen.h"

#include "platform/graph.h"
#include "platform/video/framebuffer.h"

// The stand-in's own parts, which this reaches inside.
namespace {
using namespace pc;
}  // namespace

void StartTestScreen() {
  int driver = kVga;
  int mode = kVgaHi;
  InitGraph(driver, mode, "");
  // Set before the clear, because ClearViewPort fills with the current background colour.
  SetBkColor(1);
  SetTextStyle(kSmallFont, kHorizDir, 0);
  ClearTestScreen();
}

// The viewport is widened first, since ClearViewPort touches only the current viewport and a test
// may have left a smaller one.
void ClearTestScreen() {
  SetViewPort(0, 0, kScreenWidth - 1, kScreenHeight - 1, true);
  ClearViewPort();
  SetColor(15);
}

std::vector<uint8_t> Screen() {
  const uint8_t* frame = FrameBuffer();
  return std::vector<uint8_t>(frame, frame + kScreenWidth * kScreenHeight);
}

uint8_t PixelAt(int x, int y) {
  return static_cast<uint8_t>(GetPixel(x, y));
}

// Draws on the live screen in the current text style, so StartTestScreen must have run, and a
// picture still needed must be saved with Screen() before this call.
std::vector<uint8_t> ScreenWithTexts(const std::vector<PlacedText>& texts) {
  ClearTestScreen();
  for (const PlacedText& t : texts) OutTextXY(t.x, t.y, t.text);
  std::vector<uint8_t> frame = Screen();
  ClearTestScreen();
  return frame;
}

// Compares only the length both frames share. Every difference there is counted, but only the
// first eight are listed; equal frames give a count of 0.
std::string FrameDifference(const std::vector<uint8_t>& expected,
                            const std::vector<uint8_t>& actual) {
  std::string out;
  int shown = 0;
  int count = 0;
  for (size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    ++count;
    if (shown++ < 8) {
      // The index is row-major: with 640 pixels a row, index 1290 is 2 * 640 + 10 and prints as
      // (10,2).
      out += "(" + std::to_string(i % kScreenWidth) + "," + std::to_string(i / kScreenWidth) +
             ") " + std::to_string(expected[i]) + "->" + std::to_string(actual[i]) + " ";
    }
  }
  return std::to_string(count) + " pixels differ: " + out;
}
