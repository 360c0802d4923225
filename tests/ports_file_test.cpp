// SPDX-License-Identifier: GPL-2.0-or-later
// The chooser's rewrite of the ports file: its port's line replaced or added, the rest kept.
#include "platform/host/lines/ports_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

TEST(PortsFile, WithWiringReplacesItsPortsLineAndKeepsTheRest) {
  const struct {
    const char* text;
    int number;
    const char* wiring;
    const char* expected;
  } cases[] = {
      {"", 2, "/dev/a", "COM2=/dev/a\n"},
      {"# mine\nCOM1=sim\n", 2, "/dev/a", "# mine\nCOM1=sim\nCOM2=/dev/a\n"},
      {"# mine\n com2 = /dev/old  # old\nCOM1=sim", 2, "/dev/a", "# mine\nCOM2=/dev/a\nCOM1=sim\n"},
      {"COM2=/dev/old\r\nCOM1=sim\r\n", 2, "sim", "COM2=sim\r\nCOM1=sim\r\n"},
      {"COM1=x\nCOM1=y\n# COM1=z\n", 1, "/dev/b", "COM1=/dev/b\n# COM1=z\n"},
      // A byte-order mark stays, and the line after it is the port's.
      {"\xEF\xBB\xBF"
       "COM2=/dev/old\n",
       2, "/dev/a",
       "\xEF\xBB\xBF"
       "COM2=/dev/a\n"},
      {"COM2=\"/dev/x #y\" # old\nCOM1=sim\n", 2, "sim", "COM2=sim\nCOM1=sim\n"},
      {"COM2 # = /dev/old\n", 2, "/dev/a", "COM2 # = /dev/old\nCOM2=/dev/a\n"},
      // What the next read would cut or take for a comment goes in quotes.
      {"", 2, "/dev/my ports #2/a", "COM2=\"/dev/my ports #2/a\"\n"},
      {"", 2, " /dev/a\\b\"", "COM2=\" /dev/a\\\\b\\\"\"\n"},
      {"", 1, "\\\\.\\COM12", "COM1=\\\\.\\COM12\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithWiring(c.text, c.number, c.wiring), c.expected) << c.text;
  }
}

TEST(PortsFile, ParseReadsBothPortsPastCommentsAndBlanks) {
  const PortsFile file =
      ParsePortsText("\n# x\nCOM1 = tcp:h:1 # net\n\tCOM2=/dev/serial/by-id/a#b\n", "ports",
                     [](const std::string&) { return HostResult{}; });
  EXPECT_TRUE(file.problems.empty());
  EXPECT_EQ(file.wiring[0], "tcp:h:1");
  EXPECT_EQ(file.wiring[1], "/dev/serial/by-id/a#b");
}

// A check that refuses one wiring, as --com2 refuses an unknown simulator variant.
HostResult RefusesNosuch(const std::string& wiring) {
  if (wiring != "sim:nosuch") return {};
  return HostResult{HostOp::kCheck, wiring, 0, HostCodeKind::kNotVariant,
                    "unknown simulator variant"};
}

TEST(PortsFile, ParseTakesQuotesMarksAndRefusalsAsTheUserMeantThem) {
  const struct {
    std::string text;
    const char* com1;
    const char* com2;
    std::vector<std::string> problems;  // the start of each, after "fqm: ports, line "
  } cases[] = {
      {"\xEF\xBB\xBF"
       "COM2=sim\n",
       "",
       "sim",
       {}},
      {"COM1=sim\r\ncom2 = /dev/b\r\n", "sim", "/dev/b", {}},
      {"COM2=\"/dev/my ports #2/a\"  # the tester\n", "", "/dev/my ports #2/a", {}},
      {"COM2=\"a\\\"b\\\\c\"\n", "", "a\"b\\c", {}},
      {"COM2=\"\\\\\\\\.\\\\COM12\"\n", "", "\\\\.\\COM12", {}},  // doubled in quotes
      // A refused line marks its port: a later line for it wires nothing and is said.
      {"COM2=sim:nosuch\nCOM2=sim\nCOM1=sim\n",
       "sim",
       "",
       {"1: COM2: unknown simulator variant: COM2 is not wired",
        "2: COM2 is wired a second time: COM2 is not wired"}},
      {"COM2=\"/dev/a\nCOM1=sim\n", "sim", "", {"1: COM2: the quote after '=' is not closed"}},
      {"COM2=\"/dev/a\" b\n", "", "", {"1: COM2: \"b\" follows the quoted wiring"}},
      {std::string("COM2=/dev/a\0b\n", 14), "", "", {"1: COM2: the wiring holds a control"}},
      {"COM2=/dev/a\x1b[2J\n", "", "", {"1: COM2: the wiring holds a control"}},
      {"COM2 # = sim\n", "", "", {"1: \"COM2\" is not COM1=WIRING or COM2=WIRING"}},
      {"COM2=   # none\n", "", "", {"1: COM2 has no wiring after '='"}},
  };
  for (const auto& c : cases) {
    const PortsFile file = ParsePortsText(c.text, "ports", RefusesNosuch);
    EXPECT_EQ(file.wiring[0], c.com1) << c.text;
    EXPECT_EQ(file.wiring[1], c.com2) << c.text;
    ASSERT_EQ(file.problems.size(), c.problems.size()) << c.text;
    for (size_t i = 0; i < c.problems.size(); ++i) {
      const std::string start = "fqm: ports, line " + c.problems[i];
      EXPECT_EQ(file.problems[i].substr(0, start.size()), start) << c.text;
    }
  }
}

TEST(PortsFile, WhatIsSavedIsWhatTheNextRunReads) {
  for (const std::string wiring :
       {"/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", "/dev/my ports #2/a", " lead", "trail ",
        "#first", "\"quoted\"", "back\\slash #", "\\\\.\\COM12", "tcp:h:1"}) {
    const std::string text = WithWiring("# mine\nCOM1=sim # old\n", 2, wiring);
    const PortsFile file = ParsePortsText(text, "ports", RefusesNosuch);
    EXPECT_TRUE(file.problems.empty()) << text;
    EXPECT_EQ(file.wiring[1], wiring) << text;
    EXPECT_EQ(file.wiring[0], "sim") << text;
  }
}

// A save that cannot be done says why, in the words the chooser shows, and leaves the file as it
// was: a port wired to something else meanwhile, a file too long to be a ports file.
TEST(PortsFile, ASaveThatCannotBeDoneSaysWhyAndLeavesTheFile) {
  TempDir config;
#ifdef _WIN32
  const char* variable = "APPDATA";
  const std::string shown = config.path() + "\\fqm\\ports";  // as the program names it
#else
  const char* variable = "XDG_CONFIG_HOME";
  const std::string shown = config.File("fqm/ports");
#endif
  const std::string before = std::getenv(variable) != nullptr ? std::getenv(variable) : "";
  SetEnvironment(variable, config.path().c_str());
  const std::string path = config.File("fqm/ports");
  ASSERT_TRUE(SavePortWiring(1, "sim", "").ok());
  const std::string too_long = "# " + std::string(16 << 20, 'x') + "\n";
  const struct {
    std::string text;
    HostCodeKind kind;
    std::string message;
  } cases[] = {
      {"COM2=/dev/other\n", HostCodeKind::kWiredElsewhere, "COM2 is wired to something else now"},
      {too_long, HostCodeKind::kErrno,
       shown + " cannot be read: " + std::strerror(EFBIG) + " (a ports file holds at most 16 MiB)"},
  };
  for (const auto& c : cases) {
    WriteFile(path, c.text);
    const HostResult saved = SavePortWiring(2, "/dev/ttyUSB0", kUnansweredNote);
    EXPECT_EQ(saved.kind, c.kind) << c.message;
    EXPECT_EQ(HostMessage(saved), c.message);
    EXPECT_TRUE(ReadFile(path) == c.text) << c.message;
  }
  SetEnvironment(variable, before.empty() ? nullptr : before.c_str());
}

// Two choosers saving at once, each its own port, again and again: neither choice is lost, as
// it would be where both read the file before either wrote it.
TEST(PortsFile, ChoicesSavedAtOnceAreBothKept) {
  TempDir config;
#ifdef _WIN32
  const char* variable = "APPDATA";
#else
  const char* variable = "XDG_CONFIG_HOME";
#endif
  const std::string before = std::getenv(variable) != nullptr ? std::getenv(variable) : "";
  SetEnvironment(variable, config.path().c_str());
  const std::string path = config.File("fqm/ports");
  std::atomic<int> lost{0};
  const auto saver = [&](int number) {
    for (int round = 0; round < 100; ++round) {
      const std::string wiring = "/dev/ttyUSB" + std::to_string(round);
      const HostResult saved = SavePortWiring(number, wiring, "");
      EXPECT_TRUE(saved.ok()) << HostMessage(saved);
      const PortsFile file = ParsePortsText(ReadFile(path), path, RefusesNosuch);
      if (file.wiring[number - 1].empty()) ++lost;
    }
  };
  std::thread first(saver, 1), second(saver, 2);
  first.join();
  second.join();
  SetEnvironment(variable, before.empty() ? nullptr : before.c_str());
  EXPECT_EQ(lost.load(), 0);
  // Whichever saved first made the file: its line is the first.
  const PortsFile file = ParsePortsText(ReadFile(path), path, RefusesNosuch);
  EXPECT_TRUE(file.problems.empty());
  EXPECT_EQ(file.wiring[0], "/dev/ttyUSB99");
  EXPECT_EQ(file.wiring[1], "/dev/ttyUSB99");
}

}  // namespace
