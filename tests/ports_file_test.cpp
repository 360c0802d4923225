// SPDX-License-Identifier: GPL-2.0-or-later
// The chooser's rewrite of the ports file: its port's line replaced or added, the rest kept.
#include "platform/host/lines/ports_file.h"

#include <gtest/gtest.h>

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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithWiring(c.text, c.number, c.wiring), c.expected) << c.text;
  }
}

TEST(PortsFile, ParseReadsBothPortsPastCommentsAndBlanks) {
  const PortsFile file =
      ParsePortsText("\n# x\nCOM1 = tcp:h:1 # net\n\tCOM2=/dev/serial/by-id/a#b\n", "ports",
                     [](const std::string&, std::string&) { return true; });
  EXPECT_TRUE(file.problems.empty());
  EXPECT_EQ(file.wiring[0], "tcp:h:1");
  EXPECT_EQ(file.wiring[1], "/dev/serial/by-id/a#b");
}

}  // namespace
