// SPDX-License-Identifier: GPL-2.0-or-later
// --line-log as a tester's builder uses it: every byte the device got and sent is in the log,
// in order, one line each with the port, the direction and the time; a log that cannot be
// written is said once and the run goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/end_to_end.h"

namespace {

struct Logged {
  double ms;
  std::string port, direction;
  int byte;
};

// The log's byte lines; a line of another form fails the test.
std::vector<Logged> Parse(const std::string& text) {
  static const std::regex kLine(R"( *([0-9]+\.[0-9]{3}) (COM[12]) (out|in) ([0-9A-F]{2}))");
  std::vector<Logged> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("#", 0) == 0) continue;
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) {
      ADD_FAILURE() << "not a log line: \"" << line << "\"";
      continue;
    }
    lines.push_back({std::stod(m[1]), m[2], m[3], std::stoi(m[4], nullptr, 16)});
  }
  return lines;
}

TEST_F(EndToEnd, LineLogHoldsEveryByteBothWaysInOrder) {
  PtyDevice device(Level(120));
  const RunResult run = Fqm({"--com2", device.path(), "--line-log", "line.log", "--keys", "S"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string text = File("line.log");
  EXPECT_EQ(text.rfind("# fqm line log", 0), 0u) << text.substr(0, 200);
  const std::vector<Logged> lines = Parse(text);

  std::vector<uint8_t> out, in;
  double last = 0;
  for (const Logged& line : lines) {
    EXPECT_EQ(line.port, "COM2");
    (line.direction == "out" ? out : in).push_back(static_cast<uint8_t>(line.byte));
    EXPECT_GE(line.ms, last) << "out of order at " << line.ms;
    last = line.ms;
  }
  // What the device got, byte for byte, and each of its answers: the start line's level and
  // one sweep pass.
  EXPECT_EQ(out, device.Received());
  EXPECT_EQ(device.Exchanges(), 201);
  EXPECT_EQ(in, std::vector<uint8_t>(201, 120));
  // Five bytes out, then the answer: an exchange reads as it went over the line.
  ASSERT_GE(lines.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[i].direction, "out") << i;
  EXPECT_EQ(lines[4].byte, 0xAA);
  EXPECT_EQ(lines[5].direction, "in");
  // At 9600 baud a pass of 200 exchanges takes over a second.
  EXPECT_GT(lines.back().ms - lines.front().ms, 1000.0);
}

TEST_F(EndToEnd, LineLogThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // what runs fqm
    std::string log;
    const char* said;
  };
  const Case cases[] = {
      // No such folder: said at the start.
      {"missing folder", {}, "nowhere/line.log", "fqm: --line-log nowhere/line.log: "},
      // A disk full from the start.
      {"full disk", {}, "/dev/full", "fqm: --line-log /dev/full: cannot be written"},
      // Room for a few dozen lines only: the log ends mid-sweep.
      {"file-size limit",
       {FindProgram("prlimit"), "--fsize=8000", "--"},
       "line.log",
       "fqm: the line log line.log cannot be written any more: it ends here\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--line-log", c.log, "--keys", "SI"};
    RunResult run;
    if (c.before.empty()) {
      run = Fqm(args);
    } else {
      RunOptions options;
      options.cwd = dir_.path();
      std::vector<std::string> all(c.before.begin() + 1, c.before.end());
      all.insert(all.end(), {FQM_BINARY, "--headless"});
      all.insert(all.end(), args.begin(), args.end());
      run = RunProgram(c.before[0], all, options);
    }
    EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    const size_t said = run.err.find(c.said);
    EXPECT_NE(said, std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.find(c.said, said + 1), std::string::npos) << c.name << ": said twice";
    // The sweep and the save went on as without a log.
    EXPECT_EQ(Levels("fqm1.dat").size(), 200u) << c.name;
    std::remove(dir_.File("fqm1.dat").c_str());
  }
  EXPECT_LE(File("line.log").size(), 8000u);
}

}  // namespace
