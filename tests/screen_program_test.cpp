// SPDX-License-Identifier: GPL-2.0-or-later
// The screen as the program draws it, headless with the built-in tester: the whole layout to
// the pixel, the start line with its measurement, and the F entry as it goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "control/settings.h"
#include "platform/graph.h"
#include "platform/machine_state.h"
#include "platform/video/framebuffer.h"
#include "screen/screen.h"
#include "screen/status_lines.h"
#include "support/frame_probe.h"
#include "support/process.h"
#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

constexpr int kBlue = 1, kWhite = 15;

class ScreenOfTheProgram : public testing::Test {
 protected:
  void TearDown() override { ResetSettings(); }
  ScopedMachine machine_;
  RunResult Fqm(std::vector<std::string> args) {
    args.insert(args.begin(), "--headless");
    RunOptions options;
    options.cwd = dir_.path();
    return RunProgram(FQM_BINARY, args, options);
  }
  std::vector<uint8_t> Shot(const std::string& name) {
    return PaletteIndices(ReadPng(dir_.File(name)));
  }
  static bool AllBlue(const std::vector<uint8_t>& s, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (s[y * 640 + x] != kBlue) return false;
    return true;
  }
  TempDir dir_;
};

TEST_F(ScreenOfTheProgram, LayoutToThePixel) {
  const RunResult run = Fqm({"--keys", "<shot s.png>q"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<uint8_t> shot = Shot("s.png");
  ASSERT_EQ(shot.size(), 640u * 480u);
  // The same screen drawn here, all but the level readout, which depends on the measurement.
  ScopedMachine fresh;
  ResetSettings();
  Settings.Startfrequenz = 10000000;
  Settings.Schrittweite = 10000;
  int driver = kVga, mode = kVgaHi;
  InitGraph(driver, mode, "");
  SetBkColor(1);
  ClearViewPort();
  OutTextXY(50, 20, std::string(kTitle) + "fqm.cfg");
  SetTextStyle(kSmallFont, kHorizDir, 0);
  const char* menu[] = {"(S)tart",   "Sto(p)",   "Pl(u)s",      "(M)inus", "(B)ereich",
                        "K(-)80 dB", "K(+)0 dB", "Spe(i)chern", "(Q)uitt"};
  for (int k = 0; k <= 8; ++k) OutTextXY(460, 50 + 40 * k, menu[k]);
  DrawGrid(GraphX0, GraphY0, 10000000, 10000);
  OutTextXY(50, 420, "Start(f)requenz : ");
  OutTextXY(160, 420, "10.000.000 Hz");
  OutTextXY(300, 420, "Wert : ");
  ShowStepLine();
  int differences = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (!(x >= 350 && y >= 417 && y <= 432) && shot[y * 640 + x] != FrameBuffer()[y * 640 + x])
        ++differences;
  EXPECT_EQ(differences, 0);
  // The readout: a dB value at (350, 420).
  bool readout = false;
  for (int x = 350; x < 420; ++x) readout |= shot[424 * 640 + x] == kWhite;
  EXPECT_TRUE(readout);
  EXPECT_TRUE(ShowsText(shot, 370, 20, "fqm.cfg", kDefaultFont, kWhite));
}

TEST_F(ScreenOfTheProgram, StartEntryAsItGoes) {
  const RunResult run = Fqm({"--keys",
                             "f1<shot during.png><Esc>0000000<Enter><shot after.png>"
                             "f<Enter><shot one.png>q"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<uint8_t> during = Shot("during.png");
  const std::vector<uint8_t> after = Shot("after.png");
  const std::vector<uint8_t> one = Shot("one.png");
  ASSERT_FALSE(during.empty() || after.empty() || one.empty());
  // During the entry the result area is empty and the key stands in the field.
  EXPECT_TRUE(ShowsText(during, 160, 420, "1", kSmallFont, kWhite));
  EXPECT_TRUE(AllBlue(during, 166, 420, 500, 432));
  EXPECT_TRUE(AllBlue(during, 300, 420, 550, 442));
  // Escape went into the text: not a number, so 1 Hz, measured and shown.
  EXPECT_TRUE(ShowsText(after, 160, 420, "1 Hz", kSmallFont, kWhite));
  EXPECT_TRUE(ShowsText(after, 300, 420, "Wert : ", kSmallFont, kWhite));
  EXPECT_TRUE(ShowsText(one, 160, 420, "1 Hz", kSmallFont, kWhite));
  EXPECT_NE(ReadFile(dir_.File("fqm.cfg")).find("Startfrequenz=1\r\n"), std::string::npos);
}

TEST_F(ScreenOfTheProgram, TenMegahertzTypedAsDigits) {
  const RunResult run =
      Fqm({"--keys", "f10000000<Enter><shot a.png>F10.000.000<Enter><shot b.png>q"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(ShowsText(Shot("a.png"), 160, 420, "10.000.000 Hz", kSmallFont, kWhite));
  EXPECT_TRUE(ShowsText(Shot("b.png"), 160, 420, "1 Hz", kSmallFont, kWhite));
}

TEST_F(ScreenOfTheProgram, LongFileNameIsCutAtTheScreenEdge) {
  const std::string name(40, 'n');
  const RunResult run = Fqm({"--keys", "<shot s.png>q", name});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<uint8_t> shot = Shot("s.png");
  ASSERT_FALSE(shot.empty());
  EXPECT_TRUE(ShowsText(shot, 370, 20, std::string(33, 'n') + "nnn", kDefaultFont, kWhite));
  bool edge = false;
  for (int y = 20; y < 28; ++y) edge |= shot[y * 640 + 638] == kWhite;
  EXPECT_TRUE(edge);
}

}  // namespace
