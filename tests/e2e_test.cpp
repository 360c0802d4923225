// SPDX-License-Identifier: GPL-2.0-or-later
// The installed-style programs, started as a user starts them, checked by what a user sees:
// exit codes, console output, the configuration and data files and the screen, with the
// built-in simulated tester (e2e_device_posix_test.cpp has a device on a pseudo-terminal).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "support/end_to_end.h"

namespace {

TEST_F(EndToEnd, FreshStartAndQuit) {
  for (const char* key : {"q", "Q", "<Esc>"}) {
    std::filesystem::remove(dir_.File("fqm.cfg"));
    const RunResult run = Fqm({"--keys", key});
    EXPECT_EQ(run.exit_code, 0) << key << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(File("fqm.cfg"), kDefaultRewritten) << key;
  }
  const RunResult named = Fqm({"--keys", "q", "lab"});
  EXPECT_EQ(named.exit_code, 0);
  EXPECT_EQ(File("lab.cfg"), kDefaultRewritten);
}

TEST_F(EndToEnd, DamagedConfigurationFilesFallBack) {
  std::string binary;
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  const struct {
    const char* name;
    std::string content;
    const char* step;
  } cases[] = {
      {"empty", "", "1000"},
      {"lf-only", "Startfrequenz=5\nEndfrequenz  =6\n", "1000"},
      {"binary", binary, "1000"},
  };
  for (const auto& c : cases) {
    WriteFile(dir_.File("fqm.cfg"), c.content);
    const RunResult run = Fqm({"--keys", "q"});
    EXPECT_EQ(run.exit_code, 0) << c.name << run.err;
    EXPECT_EQ(Setting("Schrittweite"), c.step) << c.name;
    EXPECT_EQ(Setting("Startfrequenz"), "10000000") << c.name;
    EXPECT_EQ(Setting("Korrfaktor2"), "2.50") << c.name;
  }
}

TEST_F(EndToEnd, WriteProtectedConfigurationIsReadAndKeptAsItWas) {
  const std::string content = std::string(kDefaultRewritten).replace(14, 8, "12345678");
  WriteFile(dir_.File("fqm.cfg"), content);
  chmod(dir_.File("fqm.cfg").c_str(), 0444);
  RunOptions as_user;
  as_user.uid = 65534;
  const RunResult run = Fqm({"--keys", "q"}, as_user);
  EXPECT_EQ(run.exit_code, 5) << run.err;
  // The file named by its full path, as the host names it.
  EXPECT_TRUE(std::regex_search(
      run.err, std::regex(R"(Runtime error 5: .*\(cannot create ([A-Za-z]:\\|/)[^)]*fqm\.cfg\))")))
      << run.err;
  EXPECT_EQ(File("fqm.cfg"), content);
}

constexpr uint32_t kBlue = 0x0000AA;
constexpr uint32_t kGrey = 0xAAAAAA;
constexpr uint32_t kWhite = 0xFFFFFF;

TEST_F(EndToEnd, ScreenShowsTheLayout) {
  const RunResult run = Fqm({"--keys", "q", "--screenshot", "s.png"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Image shot = ReadPng(dir_.File("s.png"));
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  EXPECT_EQ(shot.At(0, 0), kBlue);
  EXPECT_EQ(shot.At(639, 479), kBlue);
  for (int k = 0; k <= 8; ++k) {
    EXPECT_EQ(shot.At(51, 380 - 40 * k), kGrey) << k;  // horizontal grid lines
    EXPECT_EQ(shot.At(449, 380 - 40 * k), kGrey) << k;
  }
  for (int k = 0; k <= 5; ++k) EXPECT_EQ(shot.At(50 + 80 * k, 200), kGrey) << k;  // vertical
  EXPECT_EQ(shot.At(90, 377), kGrey);  // a tick between the vertical lines
  EXPECT_EQ(shot.At(90, 375), kBlue);
  // Something white in the title, the menu and both status lines; grey in the labels.
  auto any = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (shot.At(x, y) == colour) return true;
    return false;
  };
  EXPECT_TRUE(any(50, 20, 369, 27, kWhite));     // title
  EXPECT_TRUE(any(370, 20, 430, 27, kWhite));    // fqm.cfg
  EXPECT_TRUE(any(460, 50, 560, 60, kWhite));    // (S)tart
  EXPECT_TRUE(any(460, 370, 560, 380, kWhite));  // (Q)uitt
  EXPECT_TRUE(any(50, 420, 159, 432, kWhite));   // start line label
  EXPECT_TRUE(any(160, 420, 299, 432, kWhite));  // its value
  EXPECT_TRUE(any(300, 420, 400, 432, kWhite));  // level readout
  EXPECT_TRUE(any(50, 440, 300, 452, kWhite));   // step line
  EXPECT_TRUE(any(25, 372, 49, 382, kGrey));     // -80
  EXPECT_TRUE(any(42, 390, 100, 400, kGrey));    // 10.000.000
  EXPECT_FALSE(any(0, 0, 639, 10, kWhite));
}

TEST_F(EndToEnd, SweepShowsTheFilterAndSavesIt) {
  const RunResult run = Fqm({"--keys", "SPI", "--screenshot", "s.png"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string data = File("fqm1.dat");
  std::istringstream lines(data);
  std::string line;
  int count = 0, best = -1000, best_index = 0;
  while (std::getline(lines, line)) {
    ASSERT_TRUE(!line.empty() && line.back() == '\r') << line;
    const int32_t frequency = std::stoi(line.substr(0, line.find(';')));
    EXPECT_EQ(frequency, 10000000 + 10000 * count);
    const int level = std::stoi(line.substr(line.find(';') + 1));
    if (level > best) best = level, best_index = count;
    ++count;
  }
  EXPECT_EQ(count, 200);
  EXPECT_NEAR(10000000 + 10000 * best_index, 10700000, 100000);
  EXPECT_GT(best, -10);
  const std::vector<int> levels = Levels("fqm1.dat");
  ASSERT_EQ(levels.size(), 200u);
  EXPECT_LT(levels.front(), -60);
  EXPECT_LT(levels.back(), -60);
  // The trace on the screen agrees with the file: point i at x = 49 + 2i, y = 380 - height.
  const Image shot = ReadPng(dir_.File("s.png"));
  ASSERT_EQ(shot.width, 640);
  for (int i = 1; i <= 200; ++i) {
    const int db = levels[i - 1];
    bool found = false;
    for (int height = 4 * (db + 80) - 2; height <= 4 * (db + 80) + 2; ++height) {
      if (height >= 0 && height <= 380 && shot.At(49 + 2 * i, 380 - height) == kWhite) found = true;
    }
    EXPECT_TRUE(found) << "point " << i << " at " << db << " dB";
  }
  // The peak readout stands in the result area.
  bool readout = false;
  for (int x = 300; x < 500; ++x) readout |= shot.At(x, 434) == kWhite || shot.At(x, 424) == kWhite;
  EXPECT_TRUE(readout);
}

TEST_F(EndToEnd, ThreeSavesAndAFlatTraceAfterB) {
  const RunResult run = Fqm({"--keys", "SBIII"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const char* name : {"fqm1.dat", "fqm2.dat", "fqm3.dat"}) {
    const std::vector<int> levels = Levels(name);
    ASSERT_EQ(levels.size(), 200u) << name;
    for (int level : levels) EXPECT_EQ(level, -80) << name;
  }
  EXPECT_FALSE(Exists("fqm4.dat"));
  EXPECT_EQ(File("fqm1.dat").substr(0, 14), "10000000;-80\r\n");
}

TEST_F(EndToEnd, CalibrationsCarryIntoTheNextRun) {
  ASSERT_EQ(Fqm({"--com2", "sim:open", "--keys", "-"}).exit_code, 0);
  const int offset = std::stoi(Setting("Korrfaktor1"));
  EXPECT_LT(offset, 60);
  ASSERT_EQ(Fqm({"--com2", "sim:through", "--keys", "+"}).exit_code, 0);
  const double scale = std::stod(Setting("Korrfaktor2"));
  EXPECT_GT(scale, 0.5);
  EXPECT_EQ(Setting("Korrfaktor1"), std::to_string(offset));
  ASSERT_EQ(Fqm({"--com2", "sim:through", "--keys", "SI"}).exit_code, 0);
  for (int level : Levels("fqm1.dat")) EXPECT_NEAR(level, 0, 2);
  ASSERT_EQ(Fqm({"--com2", "sim:open", "--keys", "SI"}).exit_code, 0);
  for (int level : Levels("fqm2.dat")) EXPECT_NEAR(level, -80, 2);
}

#ifndef _WIN32
// A folder that may not be written is a POSIX matter: Windows lets a file be made there.
TEST_F(EndToEnd, SaveIntoAReadOnlyFolderIsRunError) {
  ASSERT_EQ(Fqm({"--keys", "q"}).exit_code, 0);
  const std::string before = File("fqm.cfg");
  chmod(dir_.File("fqm.cfg").c_str(), 0666);  // only the data file can fail
  chmod(dir_.path().c_str(), 0555);
  RunOptions as_user;
  as_user.uid = 65534;
  const RunResult run = Fqm({"--keys", "Iq"}, as_user);
  chmod(dir_.path().c_str(), 0777);
  EXPECT_EQ(run.exit_code, 5) << run.err;
  // The report names the file in full: a user started from the menu sees which folder it was.
  const std::string full = std::filesystem::canonical(dir_.path()).string() + "/fqm1.dat";
  EXPECT_NE(run.err.find("Runtime error 5: file access denied (cannot create " + full + ")\n"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(Exists("fqm1.dat"));
  EXPECT_EQ(File("fqm.cfg"), before);
}
#endif

}  // namespace
