// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's own edges, seen from outside: its exit codes, the command line, a serial
// device that another run holds, a port wired but not used, and no display to show on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/end_to_end.h"

namespace {

constexpr int kUsage = 64;        // EX_USAGE
constexpr int kUnavailable = 69;  // EX_UNAVAILABLE

using Machine = EndToEnd;

TEST_F(Machine, RefusedStartsHaveExitCodesOfTheirOwnAndChangeNothing) {
  const struct {
    std::vector<std::string> args;
    int code;
    const char* named;  // in the message
  } cases[] = {
      {{"--keys", "<Nonsense>"}, kUsage, "<Nonsense>"},
      {{"--bogus"}, kUsage, "--bogus"},
      {{"--scale", "0"}, kUsage, "--scale"},
      {{"--com2", "sim:nonsense"}, kUsage, "nonsense"},
      {{"--com2"}, kUsage, "--com2"},
#ifdef _WIN32
      {{"--com2", "COM199"}, kUnavailable, "cannot open COM199"},
      {{"--com1", "/dev/ttyS0"}, kUsage, "/dev/ttyS0 is not a serial port name"},
      // A slash starts another program's kind of option, never a configuration name.
      {{"/help"}, kUsage, "/help: not an option, and no configuration name: options start with --"},
      {{"/S"}, kUsage, "options start with --"},
#else
      {{"--com2", "/dev/no-such-tty"}, kUnavailable, "/dev/no-such-tty"},
      {{"--com1", "/etc/hostname"}, kUnavailable, "/etc/hostname"},
#endif
  };
  for (const auto& c : cases) {
    const RunResult run = Fqm(c.args);
    EXPECT_EQ(run.exit_code, c.code) << c.args[0] << ": " << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_FALSE(Exists("fqm.cfg")) << c.args[0];
  }
}

TEST_F(Machine, ShortHelpIsHelp) {
  for (const char* option : {"-h", "--help", "-?", "/?"}) {
    const RunResult run = Fqm({option});
    EXPECT_EQ(run.exit_code, 0) << option << run.err;
    EXPECT_EQ(run.out.rfind("Usage: fqm", 0), 0u) << option << run.out;
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << option;
  }
  // After "--" it is a configuration name like any other.
  const RunResult named = Fqm({"--keys", "q", "--", "-h"});
  EXPECT_EQ(named.exit_code, 0) << named.err;
  EXPECT_TRUE(Exists("-h.cfg"));
}

TEST_F(Machine, EmptyKeyScriptIsAnEmptyScript) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--keys", ""}, std::vector<std::string>{"--keys="}}) {
    std::filesystem::remove(dir_.File("fqm.cfg"));
    const RunResult run = Fqm(args);
    EXPECT_EQ(run.exit_code, 0) << args[0] << run.err;
    EXPECT_EQ(File("fqm.cfg"), kDefaultRewritten) << args[0];
  }
}

#ifndef _WIN32
// A Windows command line is UTF-16 and carries no malformed UTF-8 to refuse.
TEST_F(Machine, KeyScriptRefusesMalformedUtf8) {
  const char* bad[] = {
      "\xC1\x93",          // "S" in two bytes
      "\xE0\x81\x93",      // "S" in three bytes
      "\xF0\x80\x81\x93",  // "S" in four bytes
      "\xC0\xBC",          // "<" in two bytes
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
  };
  for (const char* keys : bad) {
    const RunResult run = Fqm({"--keys", keys});
    EXPECT_EQ(run.exit_code, kUsage) << run.err;
    EXPECT_NE(run.err.find("invalid UTF-8 at position 1"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists("fqm.cfg"));
  }
  // The shortest form of the same letter sweeps.
  EXPECT_EQ(Fqm({"--keys", "S", "--screenshot", "s.png"}).exit_code, 0);
}
#endif

#ifndef _WIN32
// Devices on pseudo-terminals, another user and the display: POSIX matters.
TEST_F(Machine, PortWiredButNotUsedIsNoted) {
  const struct {
    int comport;
    const char* option;
    const char* note;  // "" for none
  } cases[] = {
      {2, "--com1", "COM2"},
      {1, "--com2", "COM1"},
      {2, "--com2", ""},
      {257, "--com1", ""},  // the port number is the low byte: 1
  };
  for (const auto& c : cases) {
    std::string config = ConfigWith(10000000, 35000000, 10000);
    config.replace(config.find("Comport      =2"), 15,
                   "Comport      =" + std::to_string(c.comport));
    WriteFile(dir_.File("fqm.cfg"), config);
    PtyDevice device(Level(100));
    const RunResult run = Fqm({c.option, device.path(), "--keys", "q"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    if (*c.note == '\0') {
      EXPECT_EQ(run.err, "") << c.option;
      EXPECT_EQ(device.Exchanges(), 1) << c.option;
    } else {
      // One line, naming the option given and the port the configuration uses.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_NE(run.err.find(c.option), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(std::string("uses ") + c.note), std::string::npos) << run.err;
      EXPECT_EQ(device.Exchanges(), 0) << c.option;
    }
  }
}

TEST_F(Machine, SecondRunOnTheSameDeviceIsRefusedAndTheFirstGoesOn) {
  PtyDevice device(Level(120));
  chmod(device.path().c_str(), 0666);  // another user may open it but for the lock
  std::vector<RunResult> second;
  int first_pid = 0;
  RunOptions options;
  options.while_running = [&](int pid) {
    first_pid = pid;
    AwaitExchanges(device, 100);
    second.push_back(Fqm({"--com2", device.path(), "--keys", "q", "other"}));
    if (geteuid() == 0) {
      RunOptions as_user;
      as_user.uid = 65534;
      second.push_back(Fqm({"--com2", device.path(), "--keys", "q", "other"}, as_user));
    }
  };
  const RunResult first = Fqm({"--com2", device.path(), "--keys", ManyPasses(1)}, options);
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, "") << "no exchange of the first run failed";
  EXPECT_EQ(device.Exchanges(), 1 + 2 * 200);
  ASSERT_FALSE(second.empty());
  for (const RunResult& run : second) {
    EXPECT_EQ(run.exit_code, kUnavailable) << run.err;
    EXPECT_NE(run.err.find(device.path()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("process " + std::to_string(first_pid)), std::string::npos) << run.err;
  }
  EXPECT_FALSE(Exists("other.cfg"));
}

TEST_F(Machine, SameDeviceForBothPortsIsRefused) {
  PtyDevice device(Level(120));
  std::filesystem::create_symlink(device.path(), dir_.File("line"));
  for (const std::string& other : {device.path(), dir_.File("line")}) {
    const RunResult run = Fqm({"--com1", device.path(), "--com2", other, "--keys", "q"});
    EXPECT_EQ(run.exit_code, kUsage) << run.err;
    EXPECT_NE(run.err.find(device.path()), std::string::npos) << run.err;
    EXPECT_EQ(device.Exchanges(), 0);
    EXPECT_FALSE(Exists("fqm.cfg"));
  }
}

TEST_F(Machine, NoDisplayRunsHeadlessWithANote) {
  const struct {
    const char* name;
    std::vector<std::string> env;
  } cases[] = {
      {"no display", {}},
      {"dummy driver", {"SDL_VIDEODRIVER=dummy", "DISPLAY=:0"}},
      {"offscreen driver", {"SDL_VIDEODRIVER=offscreen", "DISPLAY=:0"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_.File("fqm.cfg"));
    RunOptions options;
    options.cwd = dir_.path();
    options.env = c.env;
    options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    options.timeout_seconds = 20;
    const RunResult run = RunProgram(FQM_BINARY, {"--keys", "u"}, options);
    EXPECT_FALSE(run.timed_out) << c.name;
    EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("headless"), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(Setting("Startfrequenz"), "10010000") << c.name;
  }
}
#endif

}  // namespace
