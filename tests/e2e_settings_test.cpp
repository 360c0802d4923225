// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file survives what users and the machine do at the edges: an entry cut short, a
// signal, a closed standard output, a file that the usual replace cannot take, a special file,
// a full disk, a missing folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "support/end_to_end.h"
#include "support/mount_namespace.h"

namespace {

constexpr int kNobody = 65534;
constexpr int kSomeoneElse = 4321;  // a user who owns a file but does not run the program

// The default file with the start frequency stepped up once by U.
const std::string kSteppedUp = std::string(kDefaultRewritten).replace(14, 8, "10010000");

class SettingsFile : public EndToEnd {
 protected:
  // Names in the folder beside the expected ones (temporary files left behind, say).
  std::vector<std::string> Others(const std::vector<std::string>& expected) const {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end())
        others.push_back(name);
    }
    return others;
  }
};

TEST_F(SettingsFile, EntryLeftOpenAtTheEndOfTheScriptKeepsTheValueBefore) {
  const struct {
    const char* keys;
    const char* key;
    const char* value;
  } cases[] = {
      {"f123", "Startfrequenz", "10000000"},
      {"W77", "Schrittweite", "10000"},
      {"f12<Esc>", "Startfrequenz", "10000000"},
      // Escape typed during an entry is a character like any other: not a number, so 1.
      {"f12<Esc>3<Enter>", "Startfrequenz", "1"},
      {"w<Esc><Enter>u", "Schrittweite", "1"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_.File("fqm.cfg"));
    const RunResult run = Fqm({"--keys", c.keys});
    EXPECT_EQ(run.exit_code, 0) << c.keys << run.err;
    EXPECT_EQ(Setting(c.key), c.value) << c.keys;
    EXPECT_EQ(Setting("Korrfaktor2"), "2.50") << c.keys << ": the exit rewrote the file";
  }
}

TEST_F(SettingsFile, TerminatingSignalsEndTheSweepAfterThePassAndSave) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    std::filesystem::remove(dir_.File("fqm.cfg"));
    PtyDevice device(Level(120));
    RunOptions options;
    options.while_running = [&](int pid) {
      AwaitExchanges(device, 300);
      kill(pid, signal_number);
    };
    const RunResult run = Fqm({"--com2", device.path(), "--keys", ManyPasses(50) + "u"}, options);
    EXPECT_EQ(run.exit_code, 0) << strsignal(signal_number) << run.err;
    EXPECT_EQ((device.Exchanges() - 1) % 200, 0) << device.Exchanges();
    EXPECT_EQ(File("fqm.cfg"), kDefaultRewritten) << "the u after the passes never ran";
    EXPECT_NE(device.LocalFlags() & ICANON, 0u) << "the line's settings were given back";
  }
}

TEST_F(SettingsFile, ClosedStandardOutputCostsNothing) {
  WriteFile(dir_.File("fqm.cfg"), ConfigWith(10000000, 35000000, 20000));
  RunOptions options;
  options.stdout_closed = true;
  // The abort text goes to the closed output.
  const RunResult run = Fqm({"--com2", "sim:silent", "--keys", "u"}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Setting("Startfrequenz"), "10020000");
  EXPECT_EQ(Setting("Korrfaktor2"), "2.50");
}

}  // namespace
