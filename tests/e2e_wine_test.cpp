// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows build under wine, tried from here as its user would try it, beside the Linux
// build: the same files and screen from the same session, a real serial line (wine's COMn wired
// to a pseudo-terminal whose far end plays the device), the window and Ctrl+C. Runs when
// FQM_WINDOWS_BUILD names the folder tools/build-windows.sh made (tools/test.sh sets it).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "support/end_to_end.h"
#include "support/virtual_display.h"

namespace {

using namespace std::chrono_literals;

class WindowsBuild : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    const char* folder = std::getenv("FQM_WINDOWS_BUILD");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "no Windows build given";
    build_ = folder;
    ASSERT_TRUE(std::filesystem::exists(build_ + "/fqm.exe")) << build_;
    ASSERT_TRUE(std::filesystem::exists(build_ + "/wine-run")) << build_;
  }

  // fqm.exe `args` under wine in folder `cwd` (the test's folder by default).
  RunResult Windows(std::vector<std::string> args, RunOptions options = {}) {
    if (options.cwd.empty()) options.cwd = dir_.path();
    args.insert(args.begin(), build_ + "/fqm.exe");
    return RunProgram(build_ + "/wine-run", args, options);
  }
  // The Linux build with the same arguments, in `cwd`.
  static RunResult Linux(const std::vector<std::string>& args, const std::string& cwd) {
    RunOptions options;
    options.cwd = cwd;
    return RunProgram(FQM_BINARY, args, options);
  }
  // Wires wine's COMn to `device` (its dosdevices link), as a Windows PC has its port.
  void WireCom(int number, const std::string& device) {
    const std::filesystem::path link = build_ + "/wine/dosdevices/com" + std::to_string(number);
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    std::filesystem::create_symlink(device, link);
  }

  std::string build_;
};

// What each exchange waited between the tuning word's last byte and the command, in ms.
std::vector<double> SettlingWaits(PtyDevice& device) {
  const std::vector<int64_t> times = device.ArrivalTimes();
  std::vector<double> waits;
  for (size_t end = 4; end < times.size(); end += 5) {
    waits.push_back(static_cast<double>(times[end] - times[end - 1]) / 1e6);
  }
  return waits;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

TEST_F(WindowsBuild, SessionLeavesTheLinuxBuildsFiles) {
  TempDir linux_dir;
  const RunResult reference =
      Linux({"--headless", "--keys", "SIf10500000<Enter>I"}, linux_dir.path());
  ASSERT_EQ(reference.exit_code, 0) << reference.err;
  const RunResult run = Windows({"--headless", "--keys", "SIf10500000<Enter>I"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, reference.out);
  EXPECT_EQ(File("fqm.cfg"), ReadFile(linux_dir.File("fqm.cfg")));
  EXPECT_EQ(Levels("fqm1.dat").size(), 200u);
  for (const char* name : {"fqm1.dat", "fqm2.dat"}) {
    EXPECT_EQ(File(name), ReadFile(linux_dir.File(name))) << name;
  }
  EXPECT_EQ(File("fqm1.dat").substr(0, 14), "10000000;-67\r\n");
}

TEST_F(WindowsBuild, NameWithAnUmlautIsTheHostsFile) {
  // Wine hands the program its command line as Windows does, in UTF-16.
  RunOptions options;
  options.env = {"LC_ALL=C.UTF-8"};
  const RunResult run = Windows({"--headless", "--keys", "I", "Messger\xC3\xA4t"}, options);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Only the saved trace is said, with its folder as Windows names it.
  EXPECT_TRUE(std::regex_match(run.err, std::regex("fqm: saved fqm1\\.dat in [A-Z]:\\\\[^\n]*\n")))
      << run.err;
  EXPECT_EQ(File("Messger\xC3\xA4t.cfg"), kDefaultRewritten);
  EXPECT_EQ(Levels("fqm1.dat").size(), 200u);
}

TEST_F(WindowsBuild, SweepOnCom5MatchesTheLinuxBuild) {
  const std::vector<std::string> session = {"--headless", "--keys", "SI", "--screenshot", "s.png"};
  TempDir linux_dir;
  {
    SimProcess sim({});
    std::vector<std::string> args = session;
    args.insert(args.end(), {"--com2", sim.path()});
    const RunResult reference = Linux(args, linux_dir.path());
    ASSERT_EQ(reference.exit_code, 0) << reference.err;
  }
  SimProcess sim({});
  ASSERT_EQ(sim.path().rfind("/dev/", 0), 0u) << sim.path();
  WireCom(5, sim.path());
  std::vector<std::string> args = session;
  args.insert(args.end(), {"--com2", "COM5"});
  const RunResult run = Windows(args);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(File("fqm1.dat"), ReadFile(linux_dir.File("fqm1.dat")));
  EXPECT_EQ(File("fqm.cfg"), ReadFile(linux_dir.File("fqm.cfg")));
  const Image shot = ReadPng(dir_.File("s.png"));
  const Image expected = ReadPng(linux_dir.File("s.png"));
  ASSERT_EQ(shot.width, 640);
  EXPECT_TRUE(shot.pixels == expected.pixels);
}

TEST_F(WindowsBuild, SettlingDelayWaitsAsOnTheLinuxBuild) {
  // A settling delay of 25 ms, well beyond a character time, and six exchanges.
  std::string config = ConfigWith(10000000, 35000000, 10000);
  config.replace(config.find("Delay        =1"), 15, "Delay        =25");
  const std::string keys = "uuuuu";
  TempDir linux_dir;
  WriteFile(linux_dir.File("fqm.cfg"), config);
  WriteFile(dir_.File("fqm.cfg"), config);
  PtyDevice linux_device(Level(100));
  const RunResult reference =
      Linux({"--headless", "--com2", linux_device.path(), "--keys", keys}, linux_dir.path());
  ASSERT_EQ(reference.exit_code, 0) << reference.err;
  PtyDevice device(Level(100));
  WireCom(8, device.path());
  const RunResult run = Windows({"--headless", "--com2", "COM8", "--keys", keys});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(TuningWords(device.Received()), TuningWords(linux_device.Received()));
  const std::vector<double> waits = SettlingWaits(device);
  const std::vector<double> linux_waits = SettlingWaits(linux_device);
  ASSERT_EQ(waits.size(), 6u);
  ASSERT_EQ(linux_waits.size(), 6u);
  // Each waits at least the delay (a little less where the word's last byte was late on the
  // pseudo-terminal), on both builds. How much longer is the benchmarks' business.
  for (size_t i = 0; i < waits.size(); ++i) {
    EXPECT_GE(waits[i], 23.0) << "exchange " << i;
    EXPECT_GE(linux_waits[i], 23.0) << "exchange " << i;
  }
  RecordProperty("settling_median_ms_windows", std::to_string(Median(waits)));
  RecordProperty("settling_median_ms_linux", std::to_string(Median(linux_waits)));
}

TEST_F(WindowsBuild, UnpluggedDeviceMidSweepEndsWithTheAbortTextAndKeepsTheSettings) {
  WriteFile(dir_.File("fqm.cfg"), ConfigWith(10000000, 35000000, 10000));
  std::atomic<PtyDevice*> unplug{nullptr};
  PtyDevice device([&](uint32_t, int exchange) {
    if (exchange == 50) unplug.load()->Unplug();
    return std::vector<uint8_t>{120};
  });
  unplug = &device;
  WireCom(6, device.path());
  const RunResult run = Windows({"--headless", "--com2", "COM6", "--keys", "Su"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, kAbortOutput);
  // The u after the sweep never ran; the file is the one in force, rewritten.
  EXPECT_EQ(File("fqm.cfg"), kDefaultRewritten);
}

TEST_F(WindowsBuild, SecondRunOnTheSamePortIsRefusedAndTheFirstGoesOn) {
  PtyDevice device(Level(100));
  WireCom(7, device.path());
  TempDir second_dir;
  RunResult second;
  RunOptions options;
  options.while_running = [&](int) {
    AwaitExchanges(device, 20);
    RunOptions elsewhere;
    elsewhere.cwd = second_dir.path();
    second = Windows({"--headless", "--com2", "COM7", "--keys", "q"}, elsewhere);
  };
  const RunResult first = Windows({"--headless", "--com2", "COM7", "--keys", "S<pass>I"}, options);
  EXPECT_EQ(second.exit_code, 69) << second.err;
  EXPECT_NE(second.err.find("cannot open COM7: the port is in use by another program"),
            std::string::npos)
      << second.err;
  EXPECT_FALSE(std::filesystem::exists(second_dir.File("fqm.cfg")));
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(device.Exchanges(), 1 + 400);
  EXPECT_EQ(Levels("fqm1.dat").size(), 200u);
}

TEST_F(WindowsBuild, CtrlCEndsTheSweepAfterThePassAndSavesASecondAtOnce) {
  for (const int interrupts : {1, 2}) {
    std::filesystem::remove(dir_.File("fqm.cfg"));
    PtyDevice device(Level(120));
    WireCom(9, device.path());
    RunOptions options;
    options.while_running = [&](int pid) {
      AwaitExchanges(device, 300);
      for (int i = 0; i < interrupts; ++i) {
        if (i > 0) std::this_thread::sleep_for(50ms);
        kill(-pid, SIGINT);  // as Ctrl+C in a console: to the program's whole group
      }
    };
    const RunResult run =
        Windows({"--headless", "--com2", "COM9", "--keys", ManyPasses(30) + "u"}, options);
    if (interrupts == 1) {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ((device.Exchanges() - 1) % 200, 0) << device.Exchanges();
      EXPECT_EQ(File("fqm.cfg"), kDefaultRewritten);
    } else {
      EXPECT_EQ(run.exit_code, 130) << run.err;
      EXPECT_EQ(Setting("Korrfaktor2"), "2.5");  // the file made at start-up, not rewritten
    }
  }
}

// Ends the wine server of `prefix`, and with it wine's own processes there.
void EndWineServer(const std::string& prefix) {
  RunOptions options;
  options.env = {"WINEPREFIX=" + prefix};
  RunProgram(FindProgram("wineserver"), {"-k"}, options);
}

TEST_F(WindowsBuild, WindowShowsTheScreenAndItsCloseButtonEndsTheRunInOrder) {
  VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << display.why_not();
  // A wine of its own: wine's desktop, started with the first program, keeps the display it
  // found then, and the other tests' programs had none.
  const std::string prefix = build_ + "/wine-display";
  EndWineServer(prefix);
  TempDir linux_dir;
  ASSERT_EQ(
      Linux({"--headless", "--keys", "q", "--screenshot", "h.png"}, linux_dir.path()).exit_code, 0);
  const Image expected = ReadPng(linux_dir.File("h.png"));
  Image window;
  RunOptions options;
  options.while_running = [&](int) {
    const std::string id = display.Xdotool({"search", "--onlyvisible", "--sync", "--name", "^fqm"});
    ASSERT_FALSE(id.empty());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::this_thread::sleep_for(100ms);
      if (display.PictureOfWindow(id, dir_.File("w.png"))) {
        window = ReadPng(dir_.File("w.png"));
        if (window.pixels == expected.pixels) break;
      }
    }
    display.Xdotool({"windowfocus", "--sync", id});
    display.Xdotool({"type", "--delay", "20", "w20000"});
    display.Xdotool({"key", "Return"});
    display.Xdotool({"type", "S"});
    std::this_thread::sleep_for(300ms);
    display.RequestClose(id);
  };
  options.env = {"FQM_WINEPREFIX=" + prefix};
  const RunResult run = Windows({"--scale", "1"}, options);
  EndWineServer(prefix);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(window.width, 640);
  EXPECT_TRUE(window.pixels == expected.pixels);
  EXPECT_EQ(Setting("Schrittweite"), "20000");
  EXPECT_EQ(Setting("Korrfaktor2"), "2.50");  // rewritten at the orderly exit
}

}  // namespace
