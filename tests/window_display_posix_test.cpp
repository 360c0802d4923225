// SPDX-License-Identifier: GPL-2.0-or-later
// The program in a real window on a virtual X display: keys typed as a user types them, the
// picture in the window, F12 screenshots, the title bar and the close button. Skipped where
// Xvfb, xdotool or ImageMagick are not installed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "common/text.h"
#include "platform/graph.h"
#include "platform/video/framebuffer.h"
#include "platform/video/icon.h"
#include "support/frame_probe.h"
#include "support/process.h"
#include "support/test_support.h"
#include "support/virtual_display.h"
#include "support/window_session.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

using namespace std::chrono_literals;

TEST_F(WindowOnDisplay, ShowsTheScreenTakesKeysAndEndsOnClose) {
  std::string title, geometry;
  std::vector<uint8_t> shot;
  Image window;
  const RunResult run = Fqm({"--scale", "1"}, [&](int, const std::string& id) {
    title = display_.Xdotool({"getwindowname", id});
    geometry = display_.Xdotool({"getwindowgeometry", id});
    // A new start frequency, typed on the keyboard in the user's layout.
    display_.Xdotool({"type", "--delay", "20", "f25000000"});
    display_.Xdotool({"key", "Return"});
    shot = ShotWhen([](const std::vector<uint8_t>& s) {
      return ShowsText(s, 160, 420, "25.000.000 Hz", kSmallFont, 15) &&
             ShowsText(s, 300, 420, "Wert : ", kSmallFont, 15);
    });
    // The window shows the framebuffer pixel for pixel at scale 1, with the note that the
    // simulated tester answers over it; the screenshot holds no such note.
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (display_.PictureOfWindow(id, dir_.File("window.png"))) {
        window = ReadPng(dir_.File("window.png"));
        if (PaletteIndices(window) == WithSimBanner(shot)) break;
      }
      std::this_thread::sleep_for(100ms);
    }
    display_.RequestClose(id);
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Only the screenshots are said, one line each.
  EXPECT_TRUE(std::regex_match(run.err, std::regex("(fqm: saved fqm-shot-[0-9]+\\.png in /.*\n)+")))
      << run.err;
  EXPECT_EQ(title, "fqm \xE2\x80\x94 fqm.cfg \xE2\x80\x94 COM1: sim, COM2: sim");
  EXPECT_NE(geometry.find("Geometry: 640x480"), std::string::npos) << geometry;
  ASSERT_FALSE(shot.empty()) << "no screenshot showed the new start frequency";
  EXPECT_EQ(PaletteIndices(window), WithSimBanner(shot));
  EXPECT_EQ(shot[0], 1);  // background blue
  EXPECT_EQ(shot[479 * 640 + 639], 1);
  // The close ran the orderly exit, which saved the new value.
  EXPECT_NE(ReadFile(dir_.File("fqm.cfg")).find("Startfrequenz=25000000\r\n"), std::string::npos);
}

TEST_F(WindowOnDisplay, ScalesUpAndKeepsThePictureCrisp) {
  Image window;
  std::vector<uint8_t> shot;
  // Each framebuffer pixel must be a 2 x 2 block of its colour: no smoothing.
  auto mismatches = [&] {
    if (window.width != 1280 || window.height != 960 || shot.empty()) return -1;
    const std::vector<uint8_t> shown = WithSimBanner(shot);
    int count = 0;
    for (int y = 0; y < 480; y += 3)
      for (int x = 0; x < 640; x += 3)
        for (int d = 0; d < 4; ++d)
          count += window.At(2 * x + d % 2, 2 * y + d / 2) != PaletteColour(shown[y * 640 + x]);
    return count;
  };
  const RunResult run = Fqm({"--scale", "2"}, [&](int, const std::string& id) {
    // The whole screen is up once the level readout stands beside the start line.
    shot = ShotWhen([](const std::vector<uint8_t>& s) {
      return ShowsText(s, 300, 420, "Wert : ", kSmallFont, 15) &&
             ShowsText(s, 160, 440, "10.000 Hz", kSmallFont, 15);
    });
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (display_.PictureOfWindow(id, dir_.File("window.png"))) {
        window = ReadPng(dir_.File("window.png"));
        if (mismatches() == 0) break;
      }
      std::this_thread::sleep_for(100ms);
    }
    display_.Xdotool({"key", "Escape"});
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(window.width, 1280);
  EXPECT_EQ(window.height, 960);
  EXPECT_EQ(mismatches(), 0);
}

TEST_F(WindowOnDisplay, CloseOrSignalDuringAnEntryEndsInOrderAtOnce) {
  const struct {
    const char* name;
    int signal_number;  // 0: the close button
  } cases[] = {
      {"close", 0},       {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},
      {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_.File("fqm.cfg"));
    bool typed = false;
    const RunResult run = Fqm({}, [&](int pid, const std::string& id) {
      display_.Xdotool({"type", "--delay", "20", "f123"});
      // The entry is under way once its digits stand in the field.
      typed = !ShotWhen([](const std::vector<uint8_t>& s) {
                 return ShowsText(s, 160, 420, "123", kSmallFont, 15);
               }).empty();
      if (c.signal_number == 0) {
        display_.RequestClose(id);
      } else {
        kill(pid, c.signal_number);
      }
    });
    EXPECT_TRUE(typed) << c.name;
    EXPECT_FALSE(run.timed_out) << c.name;
    EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    // The orderly exit saved the values from before the entry.
    const std::string saved = ReadFile(dir_.File("fqm.cfg"));
    EXPECT_NE(saved.find("Startfrequenz=10000000\r\n"), std::string::npos) << c.name << saved;
    EXPECT_NE(saved.find("Korrfaktor2  =2.50\r\n"), std::string::npos) << c.name << saved;
  }
}

// The window carries the program's icon (_NET_WM_ICON: width, height, then ARGB pixels, for
// each size), from before it is first shown: the property is read as soon as it is there.
TEST_F(WindowOnDisplay, CarriesTheIcon) {
  const std::string xprop = FindProgram("xprop");
  if (xprop.empty()) GTEST_SKIP() << "xprop not installed";
  std::string property;
  const RunResult run = Fqm({"--scale", "1"}, [&](int, const std::string& id) {
    for (int attempt = 0; attempt < 50 && property.find('=') == std::string::npos; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(100ms);
      property = RunProgram(xprop, {"-id", id, "-notype", "-len", "1000000", "-f", "_NET_WM_ICON",
                                    "32c", "=$0+", "_NET_WM_ICON"})
                     .out;
    }
    display_.Xdotool({"key", "Escape"});
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<uint32_t> values;
  const size_t start = property.find('=');
  ASSERT_NE(start, std::string::npos) << property;
  std::istringstream numbers(property.substr(start + 1));
  for (std::string number; std::getline(numbers, number, ',');)
    values.push_back(static_cast<uint32_t>(std::stoul(number)));
  std::vector<uint32_t> want;
  for (const uint32_t size : {16, 32, 48, 64, 128, 256}) {
    want.insert(want.end(), {size, size});
    const std::vector<uint32_t> pixels = IconArgb(static_cast<int>(size));
    want.insert(want.end(), pixels.begin(), pixels.end());
  }
  EXPECT_TRUE(values == want) << "an icon of " << values.size() << " items";
}

}  // namespace
