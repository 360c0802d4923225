// SPDX-License-Identifier: GPL-2.0-or-later
// The port chooser in a real window on a virtual X display, over a device tree of the test's
// own: two adapters, one chosen with keys typed in the window, the other with the mouse, each
// then used and saved; a headless run after them uses the saved one. Skipped where Xvfb or xdotool
// are not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/host/desktop/port_chooser.h"
#include "support/device_tree.h"
#include "support/end_to_end.h"
#include "support/frame_probe.h"
#include "support/window_session.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

using namespace std::chrono_literals;

// Whether row `row` (16 pixels high) of the chooser's entries holds pixels of `colour` in the
// columns of an entry.
bool RowHas(const std::vector<uint8_t>& frame, int entry, uint8_t colour) {
  int x = 0, y = 0;
  ChooserEntryPoint(entry, x, y);
  for (int dy = -8; dy < 8; ++dy) {
    for (int dx = 24; dx < 616; ++dx) {
      if (frame[(y + dy) * 640 + dx] == colour) return true;
    }
  }
  return false;
}

void AwaitFile(const std::string& path) {
  for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) std::this_thread::sleep_for(20ms);
}

class Chooser : public WindowOnDisplay {
 protected:
  std::vector<std::string> Env() {
    return {"FQM_DEVICE_ROOT=" + tree_.root(), "XDG_CONFIG_HOME=" + dir_.File(".config"),
            "FQM_NO_MESSAGE_BOX=1"};
  }
  std::string Saved() { return ReadFile(dir_.File(".config/fqm/ports")); }
  DeviceTree tree_;
};

TEST_F(Chooser, ChosenByKeysAndByMouseThenSavedAndUsedHeadless) {
  PtyDevice first(Level(150)), second(Level(150));
  const std::string first_id =
      tree_.AddAcm("ttyACM0", "1-3", "2341:0043", "Arduino", "Uno", "7563331", first.path());
  const std::string second_id =
      tree_.AddUsbSerial("ttyUSB0", "1-2", "0403:6001", "FTDI", "FT232R USB UART", "A50285BI",
                         "ftdi_sio", second.path());
  // The second adapter with the keys typed in the window, then a sweep over it.
  RunResult run = Fqm(
      {"--scale", "1", "--keys", "<shot chooser.png>"},
      [&](int, const std::string&) {
        AwaitFile(dir_.File("chooser.png"));
        display_.Xdotool({"key", "Down", "Return"});
        AwaitExchanges(second, 1);
        display_.Xdotool({"key", "s"});
        AwaitExchanges(second, 1 + 200);
        display_.Xdotool({"key", "q"});
      },
      Env());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_GE(second.Exchanges(), 1 + 200);
  EXPECT_EQ(first.Exchanges(), 0);
  EXPECT_EQ(Saved(), "COM2=" + second_id + "\n");
  // The chooser as it came up: the setup screen's blue, a bar on the first of three entries
  // (two adapters and the simulated tester), nothing below them.
  const std::vector<uint8_t> shot = PaletteIndices(ReadPng(dir_.File("chooser.png")));
  ASSERT_EQ(shot.size(), 640u * 480u);
  EXPECT_EQ(shot[640 * 40 + 2], 1);
  EXPECT_TRUE(RowHas(shot, 0, 3));
  EXPECT_TRUE(RowHas(shot, 1, 15) && !RowHas(shot, 1, 3));
  EXPECT_TRUE(RowHas(shot, 2, 15) && !RowHas(shot, 2, 3));
  EXPECT_FALSE(RowHas(shot, 3, 15));

  // Asked again although a wiring is saved: the first adapter with the mouse.
  std::string title;
  run = Fqm(
      {"--scale", "1", "--choose-port", "--keys", "<shot again.png>"},
      [&](int, const std::string& window) {
        AwaitFile(dir_.File("again.png"));
        int x = 0, y = 0;
        ChooserEntryPoint(0, x, y);
        display_.Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        display_.Xdotool({"click", "1"});
        for (int i = 0; i < 500 && first.Exchanges() < 1; ++i) std::this_thread::sleep_for(20ms);
        for (int i = 0; i < 100; ++i) {
          title = display_.Xdotool({"getwindowname", window});
          if (title.find(first_id) != std::string::npos) break;
          std::this_thread::sleep_for(20ms);
        }
        display_.Xdotool({"key", "q"});
      },
      Env());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(first.Exchanges(), 1);
  EXPECT_EQ(Saved(), "COM2=" + first_id + "\n");
  EXPECT_EQ(title, "fqm \xE2\x80\x94 fqm.cfg \xE2\x80\x94 COM1: sim, COM2: " + first_id);

  // Headless, the saved wiring: no question, the first adapter sweeps.
  RunOptions options;
  options.cwd = dir_.path();
  options.env = Env();
  run = RunProgram(FQM_BINARY, {"--headless", "--keys", "Sq"}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(first.Exchanges(), 1 + 1 + 200);
}

TEST_F(Chooser, EscUsesTheSimulatedTesterForThisRunAndChoosingItSavesIt) {
  PtyDevice device(Level(150));
  tree_.AddUsbSerial("ttyUSB0", "1-2", "1a86:7523", "QinHeng", "CH340", "0", "ch341",
                     device.path());
  // The key script's Esc goes to the chooser.
  const RunResult run = Fqm(
      {"--scale", "1", "--keys", "<Esc><shot menu.png>"},
      [&](int, const std::string&) {
        AwaitFile(dir_.File("menu.png"));
        display_.Xdotool({"key", "q"});
      },
      Env());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(device.Exchanges(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.File(".config/fqm/ports")));

  // The simulated tester chosen is a choice like any other: saved, and no question next time.
  for (const char* keys : {"<End><Enter><shot menu.png>", "<shot menu.png>"}) {
    std::filesystem::remove(dir_.File("menu.png"));
    const RunResult chosen = Fqm(
        {"--scale", "1", "--keys", keys},
        [&](int, const std::string&) {
          AwaitFile(dir_.File("menu.png"));
          display_.Xdotool({"key", "q"});
        },
        Env());
    EXPECT_EQ(chosen.exit_code, 0) << chosen.err;
    EXPECT_EQ(Saved(), "COM2=sim\n");
  }
  EXPECT_EQ(device.Exchanges(), 0);
}

// An adapter that cannot be had (another program holds it): the chooser stays up and says why,
// and the next choice is used and saved.
TEST_F(Chooser, AnAdapterThatCannotBeOpenedLeavesTheChooserUpWithTheReason) {
  PtyDevice held(Level(150)), other(Level(150));
  const std::string held_id = tree_.AddUsbSerial("ttyUSB0", "1-2", "0403:6001", "FTDI", "FT232R",
                                                 "A1", "ftdi_sio", held.path());
  const std::string other_id = tree_.AddUsbSerial("ttyUSB1", "1-4", "0403:6001", "FTDI", "FT232R",
                                                  "B2", "ftdi_sio", other.path());
  const int holder = open(held.path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  const RunResult run = Fqm(
      {"--scale", "1", "--keys", "<Enter><shot refused.png>"},
      [&](int, const std::string&) {
        AwaitFile(dir_.File("refused.png"));
        display_.Xdotool({"key", "Down", "Return"});
        AwaitExchanges(other, 1);
        display_.Xdotool({"key", "q"});
      },
      Env());
  close(holder);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.rfind("fqm: COM2: " + held_id + " is in use", 0), 0u) << run.err;
  EXPECT_EQ(held.Exchanges(), 0);
  EXPECT_EQ(other.Exchanges(), 1);
  EXPECT_EQ(Saved(), "COM2=" + other_id + "\n");
  // The reason stands under the entries, in the chooser's yellow.
  const std::vector<uint8_t> shot = PaletteIndices(ReadPng(dir_.File("refused.png")));
  ASSERT_EQ(shot.size(), 640u * 480u);
  bool noted = false;
  for (int x = 0; x < 640 && !noted; ++x) noted = shot[(25 * 16 + 8) * 640 + x] == 14;
  EXPECT_TRUE(noted);
}

TEST_F(Chooser, BuiltInUartsAloneDoNotAsk) {
  PtyDevice device(Level(150));
  tree_.AddUart("ttyS0", 4, "serial8250", device.path());
  const RunResult run = Fqm(
      {"--scale", "1", "--keys", "<shot menu.png>"},
      [&](int, const std::string&) {
        AwaitFile(dir_.File("menu.png"));
        display_.Xdotool({"key", "q"});
      },
      Env());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<uint8_t> shot = PaletteIndices(ReadPng(dir_.File("menu.png")));
  ASSERT_EQ(shot.size(), 640u * 480u);
  EXPECT_NE(shot[2], 3) << "the chooser's title bar";
  EXPECT_EQ(device.Exchanges(), 0);
}

TEST_F(Chooser, TheTitleAndThePictureSayNotConnectedWhileTheAdapterIsAway) {
  PtyDevice before(Level(150)), after(Level(150));
  const std::string id = tree_.AddUsbSerial("ttyUSB0", "1-2", "0403:6001", "FTDI", "FT232R", "A1",
                                            "ftdi_sio", before.path());
  const std::string wired = "fqm \xE2\x80\x94 fqm.cfg \xE2\x80\x94 COM1: sim, COM2: " + id;
  std::string away, back;
  // The window's picture at the bottom right corner: the banner's yellow while the adapter
  // is away, the screen's blue otherwise; -1 when no picture could be taken.
  int corner_wired = -1, corner_away = -1, corner_back = -1;
  const auto corner_becomes = [&](const std::string& window, int wanted) {
    int colour = -1;
    for (int i = 0; i < 100 && colour != wanted; ++i) {
      std::this_thread::sleep_for(20ms);
      const std::vector<uint8_t> seen = PaletteIndices(PictureOf(window));
      colour = seen.size() == 640u * 480u ? seen[475 * 640 + 639] : -1;
    }
    return colour;
  };
  const auto title_becomes = [&](const std::string& window, const std::string& wanted) {
    std::string title;
    for (int i = 0; i < 250 && title != wanted; ++i) {
      std::this_thread::sleep_for(20ms);
      title = display_.Xdotool({"getwindowname", window});
    }
    return title;
  };
  const RunResult run = Fqm(
      {"--scale", "1", "--com2", id},
      [&](int, const std::string& window) {
        AwaitExchanges(before, 1);
        corner_wired = corner_becomes(window, 1);
        before.Unplug();
        away = title_becomes(window, wired + " (not connected)");
        corner_away = corner_becomes(window, 14);
        tree_.Repoint("ttyUSB0", after.path());
        back = title_becomes(window, wired);
        corner_back = corner_becomes(window, 1);
        display_.Xdotool({"key", "m"});  // one step: one exchange
        AwaitExchanges(after, 1);
        display_.Xdotool({"key", "q"});
      },
      Env());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(away, wired + " (not connected)");
  EXPECT_EQ(back, wired);
  EXPECT_EQ(corner_wired, 1) << "a tester on the port needs no note";
  EXPECT_EQ(corner_away, 14) << "no note over the picture while the adapter was away";
  EXPECT_EQ(corner_back, 1);
  EXPECT_EQ(after.Exchanges(), 1);
}

}  // namespace
