// SPDX-License-Identifier: GPL-2.0-or-later
// The port chooser in a real window on a virtual X display, over a device tree of the test's
// own: two adapters, one chosen with keys typed in the window, the other with the mouse, each
// then used and saved; a headless run after them uses the saved one. Skipped where Xvfb or xdotool
// are not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/port_chooser.h"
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
    return {"FQM_DEVICE_ROOT=" + (tree_root_.empty() ? tree_.root() : tree_root_),
            "XDG_CONFIG_HOME=" + dir_.File(".config"), "FQM_NO_MESSAGE_BOX=1"};
  }
  std::string Saved() { return ReadFile(dir_.File(".config/fqm/ports")); }
  // The line the chooser saves for `wiring`.
  static std::string ChosenLine(const std::string& wiring) {
    return "COM2=" + wiring + "  # chosen in fqm's port chooser\n";
  }
  // A run in the window with `keys` that takes the shot `shot` (named in the keys) and then
  // quits.
  RunResult ShotAndQuit(const std::vector<std::string>& args, const std::string& shot) {
    std::filesystem::remove(dir_.File(shot));
    return Fqm(
        args,
        [&](int, const std::string&) {
          AwaitFile(dir_.File(shot));
          display_.Xdotool({"key", "q"});
        },
        Env());
  }
  DeviceTree tree_;
  std::string tree_root_;  // a tree of the test's own instead of tree_, where not ""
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
  EXPECT_EQ(Saved(), ChosenLine(second_id));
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
  EXPECT_EQ(Saved(), ChosenLine(first_id));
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
  EXPECT_EQ(Saved(), ChosenLine(other_id));
  // The reason stands under the entries, in the chooser's yellow.
  const std::vector<uint8_t> shot = PaletteIndices(ReadPng(dir_.File("refused.png")));
  ASSERT_EQ(shot.size(), 640u * 480u);
  bool noted = false;
  for (int x = 0; x < 640 && !noted; ++x) noted = shot[(23 * 16 + 8) * 640 + x] == 14;
  EXPECT_TRUE(noted);
}

// Where the mark starts, as Enter at once shows: on the first port with a connector (a USB
// adapter, a board's header UART), never on a built-in UART without one, else on the
// simulated tester; --choose-port asks even with built-in UARTs alone.
TEST_F(Chooser, TheMarkStartsOnAPortWithAConnector) {
  PtyDevice device(Level(150));
  const struct {
    const char* what;
    std::function<std::string(DeviceTree&)> build;  // the expected saved line's wiring
    std::vector<std::string> args;
  } cases[] = {
      {"a PC",
       [&](DeviceTree& tree) {
         tree.AddUart("ttyS0", 4, "serial8250", device.path());
         return tree.AddUsbSerial("ttyUSB0", "1-2", "1a86:7523", "QinHeng", "CH340", "0", "ch341",
                                  device.path());
       },
       {}},
      {"a Raspberry Pi",
       [&](DeviceTree& tree) {
         tree.AddBoardUart("ttyAMA0", "fe201000.serial", "amba", "uart-pl011", 32, device.path());
         tree.AddBoardUart("ttyS0", "fe215040.serial", "platform", "bcm2835-aux-uart", 4,
                           device.path());
         tree.AddAlias("serial0", "ttyS0");
         tree.AddAlias("serial1", "ttyAMA0");
         return tree.Node("serial0");
       },
       {}},
      {"built-in UARTs alone, asked with --choose-port",
       [&](DeviceTree& tree) {
         tree.AddUart("ttyS0", 4, "serial8250", device.path());
         tree.AddUart("ttyS1", 4, "serial8250", device.path());
         return std::string("sim");
       },
       {"--choose-port"}},
  };
  for (const auto& c : cases) {
    DeviceTree tree;
    tree_root_ = tree.root();
    const std::string wiring = c.build(tree);
    std::filesystem::remove(dir_.File(".config/fqm/ports"));
    std::vector<std::string> args = {"--scale", "1", "--keys", "<shot asked.png><Enter>"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = ShotAndQuit(args, "asked.png");
    EXPECT_EQ(run.exit_code, 0) << c.what << ": " << run.err;
    const std::vector<uint8_t> shot = PaletteIndices(ReadPng(dir_.File("asked.png")));
    ASSERT_EQ(shot.size(), 640u * 480u) << c.what;
    EXPECT_EQ(shot[2], 3) << c.what << ": the chooser's title bar";
    EXPECT_EQ(Saved(), wiring == "sim" ? "COM2=sim\n" : ChosenLine(wiring)) << c.what;
  }
  tree_root_.clear();
}

// Seventeen adapters: the list scrolls, and the simulated tester is still the last entry, which
// End and Enter choose and save; the ports file is a link (into the user's own folder of
// settings, say), which stays a link while its target is written.
TEST_F(Chooser, ALongListScrollsToTheSimulatedTesterAndTheSaveGoesThroughALinkedFile) {
  PtyDevice device(Level(150));
  for (int i = 0; i < 17; ++i) {
    const std::string n = std::to_string(i);
    tree_.AddUsbSerial("ttyUSB" + n, "1-" + n, "0403:6001", "FTDI", "FT232R USB UART",
                       "A5" + std::string(i < 10 ? "0" : "") + n, "ftdi_sio", device.path());
  }
  std::filesystem::create_directories(dir_.File("dotfiles"));
  std::filesystem::create_directories(dir_.File(".config/fqm"));
  // Long: more than a mebibyte of the user's comments, which the rewrite keeps whole.
  std::string comments;
  for (int i = 0; i < 140000; ++i) comments += "# a comment line of the user's\n";
  WriteFile(dir_.File("dotfiles/fqm-ports"), comments + "# mine\n");
  std::filesystem::create_symlink("../../dotfiles/fqm-ports", dir_.File(".config/fqm/ports"));
  const RunResult run = ShotAndQuit(
      {"--scale", "1", "--keys", "<shot top.png><End><shot end.png><Enter><shot menu.png>"},
      "menu.png");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(device.Exchanges(), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.File(".config/fqm/ports")));
  // Compared whole, without a diff of four megabytes on a failure.
  const std::string rewritten = ReadFile(dir_.File("dotfiles/fqm-ports"));
  EXPECT_TRUE(rewritten == comments + "# mine\nCOM2=sim\n")
      << rewritten.size() << " bytes, ending " << rewritten.substr(rewritten.size() - 40);
  // At first the mark on the first adapter and fifteen rows shown; at the end the last row is
  // the simulated tester's, marked.
  const std::vector<uint8_t> top = PaletteIndices(ReadPng(dir_.File("top.png")));
  const std::vector<uint8_t> end = PaletteIndices(ReadPng(dir_.File("end.png")));
  ASSERT_EQ(top.size(), 640u * 480u);
  ASSERT_EQ(end.size(), 640u * 480u);
  EXPECT_TRUE(RowHas(top, 0, 3));
  EXPECT_TRUE(RowHas(top, kChooserRoom - 1, 15) && !RowHas(top, kChooserRoom - 1, 3));
  EXPECT_TRUE(RowHas(end, kChooserRoom - 1, 3));
  EXPECT_FALSE(RowHas(end, 0, 3));
  // Every adapter is in the list: scrolled to its end, it shows that more are above (in
  // yellow, on the row of the headings), as the first screen showed more below.
  const auto more = [](const std::vector<uint8_t>& frame, int row) {
    for (int y = row * 16; y < row * 16 + 16; ++y) {
      for (int x = 560; x < 640; ++x) {
        if (frame[y * 640 + x] == 14) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(more(top, 7 + kChooserRoom));
  EXPECT_FALSE(more(top, 6));
  EXPECT_TRUE(more(end, 6));
  EXPECT_FALSE(more(end, 7 + kChooserRoom));

  // Too long to be a ports file: the choice is used for the run, said not saved, and the file
  // is left as it was.
  const std::string target = dir_.File("dotfiles/fqm-ports");
  std::filesystem::resize_file(target, (16u << 20) + 1);
  const RunResult refused = ShotAndQuit(
      {"--scale", "1", "--choose-port", "--keys", "<End><Enter><shot menu.png>"}, "menu.png");
  EXPECT_EQ(refused.exit_code, 0) << refused.err;
  EXPECT_NE(refused.err.find("fqm: COM2 is wired to sim for this run, but the choice is not "
                             "saved: " +
                             dir_.File(".config/fqm/ports") + " cannot be read"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(std::filesystem::file_size(target), (16u << 20) + 1);
}

// A chosen adapter with nothing answering on it: the run's report names the port, what it is
// wired to and how to choose another; the next run in a window asks again with that reason
// (Esc: the simulated tester for that run); a headless run keeps the saved wiring.
TEST_F(Chooser, AChosenPortThatDidNotAnswerIsSaidAndAskedForAgain) {
  std::atomic<bool> answering{false};
  PtyDevice silent([&](uint32_t, int) {
    return answering ? std::vector<uint8_t>{150} : std::vector<uint8_t>{};
  });
  PtyDevice other(Level(150));
  // The other adapter comes first in the list, where the mark starts the first time.
  tree_.AddAcm("ttyACM0", "1-3", "2341:0043", "Arduino", "Uno", "7563331", other.path());
  const std::string id = tree_.AddUsbSerial("ttyUSB0", "1-2", "0403:6001", "FTDI", "FT232R", "A1",
                                            "ftdi_sio", silent.path());
  const std::string report = "fqm: the tester did not answer on COM2, which is wired to " + id +
                             ": check that it is switched on and connected, or choose the port "
                             "it is on with the desktop menu's \"Choose the tester's port\" or "
                             "with fqm --choose-port\n";
  RunResult run = Fqm(
      {"--scale", "1", "--keys", "<Down><Enter>m"}, [](int, const std::string&) {}, Env());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, report);
  EXPECT_EQ(Saved(),
            "COM2=" + id + "  # chosen in fqm's port chooser; the tester did not answer\n");
  const std::string marked = Saved();

  run = ShotAndQuit({"--scale", "1", "--keys", "<shot asked.png><Esc><shot menu.png>"}, "menu.png");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<uint8_t> shot = PaletteIndices(ReadPng(dir_.File("asked.png")));
  ASSERT_EQ(shot.size(), 640u * 480u);
  EXPECT_EQ(shot[2], 3) << "the chooser's title bar";
  EXPECT_TRUE(RowHas(shot, 1, 3) && !RowHas(shot, 0, 3));  // the mark on the saved adapter
  bool reason = false;
  for (int x = 0; x < 640 && !reason; ++x) reason = shot[(23 * 16 + 8) * 640 + x] == 14;
  EXPECT_TRUE(reason);
  EXPECT_EQ(Saved(), marked);

  // Switched on now, and chosen again at once (the mark is on it): used as it is, and the
  // mark of the failure goes.
  answering = true;
  const int before = silent.Exchanges();
  run = ShotAndQuit({"--scale", "1", "--keys", "<Enter><shot menu.png>"}, "menu.png");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_GT(silent.Exchanges(), before);
  EXPECT_EQ(Saved(), ChosenLine(id));

  // Off again: a headless run keeps the saved wiring, and says so at its end.
  answering = false;
  RunOptions options;
  options.cwd = dir_.path();
  options.env = Env();
  run = RunProgram(FQM_BINARY, {"--headless", "--keys", "m"}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, report);
  EXPECT_GE(silent.Exchanges(), 2);
  EXPECT_EQ(other.Exchanges(), 0);
}

// An adapter plugged in while the chooser is up comes into the list (here ahead of the marked
// one, which keeps the mark), and can be chosen.
TEST_F(Chooser, AnAdapterPluggedInWhileItAsksIsListedAndCanBeChosen) {
  PtyDevice first(Level(150)), plugged(Level(150));
  tree_.AddUsbSerial("ttyUSB0", "1-2", "0403:6001", "FTDI", "FT232R", "A1", "ftdi_sio",
                     first.path());
  std::string plugged_id;
  std::vector<uint8_t> shot;
  const RunResult run = Fqm(
      {"--scale", "1", "--keys", "<shot asked.png>"},
      [&](int, const std::string&) {
        AwaitFile(dir_.File("asked.png"));
        plugged_id = tree_.AddAcm("ttyACM0", "1-3", "2341:0043", "Arduino", "Uno", "7563331",
                                  plugged.path());
        // Two adapters and the simulated tester, the mark on the second row.
        shot = ShotWhen([](const std::vector<uint8_t>& frame) {
          return RowHas(frame, 2, 15) && RowHas(frame, 1, 3) && !RowHas(frame, 0, 3);
        });
        display_.Xdotool({"key", "Up", "Return"});
        AwaitExchanges(plugged, 1);
        display_.Xdotool({"key", "q"});
      },
      Env());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(shot.empty()) << "the adapter never came into the list";
  EXPECT_EQ(plugged.Exchanges(), 1);
  EXPECT_EQ(first.Exchanges(), 0);
  EXPECT_EQ(Saved(), ChosenLine(plugged_id));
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
