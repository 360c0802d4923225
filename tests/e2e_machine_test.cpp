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
      {{"--com2", "/dev/no-such-tty"}, kUnavailable, "/dev/no-such-tty"},
      {{"--com1", "/etc/hostname"}, kUnavailable, "/etc/hostname"},
  };
  for (const auto& c : cases) {
    const RunResult run = Fqm(c.args);
    EXPECT_EQ(run.exit_code, c.code) << c.args[0] << ": " << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_FALSE(Exists("fqm.cfg")) << c.args[0];
  }
}

TEST_F(Machine, ShortHelpIsHelp) {
  for (const char* option : {"-h", "--help"}) {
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

}  // namespace
