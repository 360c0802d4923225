// SPDX-License-Identifier: GPL-2.0-or-later
// One session twice: typed into the real window under Xvfb with xdotool, and run headless
// from a key script. The window must show exactly the headless screen, and both runs must
// leave the same files. Skipped where Xvfb, xdotool or ImageMagick are missing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/frame_probe.h"
#include "support/process.h"
#include "support/test_support.h"
#include "support/virtual_display.h"

namespace {

using namespace std::chrono_literals;

TEST(WindowSession, MatchesTheHeadlessScreenPixelForPixel) {
  VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << display.why_not();

  TempDir headless_dir;
  RunOptions headless;
  headless.cwd = headless_dir.path();
  const RunResult reference = RunProgram(
      FQM_BINARY, {"--headless", "--keys", "f10500000<Enter>SPI", "--screenshot", "h.png"},
      headless);
  ASSERT_EQ(reference.exit_code, 0) << reference.err;
  const Image expected = ReadPng(headless_dir.File("h.png"));
  ASSERT_EQ(expected.width, 640);
  // The window shows the same screen with the note that the simulated tester answers.
  const std::vector<uint8_t> shown = WithSimBanner(PaletteIndices(expected));
  ASSERT_FALSE(shown.empty());

  TempDir window_dir;
  RunOptions options;
  options.cwd = window_dir.path();
  Image window;
  options.while_running = [&](int) {
    const std::string id = display.Xdotool({"search", "--onlyvisible", "--sync", "--name", "^fqm"});
    ASSERT_FALSE(id.empty());
    display.Xdotool({"windowfocus", "--sync", id});
    display.Xdotool({"type", "--delay", "20", "f10500000"});
    display.Xdotool({"key", "Return"});
    // S and P go in together, so the sweep stops after its first pass as in the script.
    display.Xdotool({"type", "--delay", "20", "SPI"});
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::this_thread::sleep_for(100ms);
      if (display.PictureOfWindow(id, window_dir.File("w.png"))) {
        window = ReadPng(window_dir.File("w.png"));
        if (PaletteIndices(window) == shown) break;
      }
    }
    display.Xdotool({"key", "Escape"});
  };
  const RunResult run =
      RunProgram(FQM_BINARY, {"--scale", "1", "--screenshot", "w.shot.png"}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(window.width, 640);
  ASSERT_EQ(window.height, 480);
  const std::vector<uint8_t> seen = PaletteIndices(window);
  ASSERT_EQ(seen.size(), shown.size());
  int differing = 0;
  for (size_t i = 0; i < seen.size(); ++i) differing += seen[i] != shown[i];
  EXPECT_EQ(differing, 0);
  // The screenshot is the machine's screen alone, the same as headless.
  EXPECT_EQ(ReadPng(window_dir.File("w.shot.png")).pixels, expected.pixels);
  EXPECT_EQ(ReadFile(window_dir.File("fqm.cfg")), ReadFile(headless_dir.File("fqm.cfg")));
  EXPECT_EQ(ReadFile(window_dir.File("fqm1.dat")), ReadFile(headless_dir.File("fqm1.dat")));
}

TEST(WindowSession, CloseDuringASweepEndsAfterThePassAndSaves) {
  VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << display.why_not();
  TempDir dir;
  RunOptions options;
  options.cwd = dir.path();
  options.while_running = [&](int) {
    const std::string id = display.Xdotool({"search", "--onlyvisible", "--sync", "--name", "^fqm"});
    ASSERT_FALSE(id.empty());
    display.Xdotool({"windowfocus", "--sync", id});
    display.Xdotool({"type", "--delay", "20", "w20000"});
    display.Xdotool({"key", "Return"});
    display.Xdotool({"type", "S"});
    std::this_thread::sleep_for(300ms);
    display.RequestClose(id);
  };
  const RunResult run = RunProgram(FQM_BINARY, {"--scale", "1"}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The orderly exit rewrote the file with the step typed before the sweep.
  EXPECT_NE(ReadFile(dir.File("fqm.cfg")).find("Schrittweite =20000\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(dir.File("fqm.cfg")).find("Korrfaktor2  =2.50\r\n"), std::string::npos);
}

}  // namespace
