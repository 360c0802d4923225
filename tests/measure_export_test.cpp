// SPDX-License-Identifier: GPL-2.0-or-later
// The I command: file names, the line format and the run-time error on a failed save.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "control/settings.h"
#include "measure/export.h"
#include "measure/sweep.h"
#include "support/test_support.h"

namespace {

// Runs each test inside a fresh folder, since the data files go to the current one. A death
// test's child runs the test again from the start: it takes over the parent's folder (handed
// down in the environment), so the parent sees what the child left and nothing is left behind.
class TraceExport : public testing::Test {
 protected:
  static constexpr const char* kFolderVariable = "FQM_EXPORT_TEST_FOLDER";

  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    if (const char* parents = std::getenv(kFolderVariable)) {
      folder_ = parents;
    } else {
      dir_.emplace();
      folder_ = dir_->path();
      SetEnvironment(kFolderVariable, folder_.c_str());
    }
    std::filesystem::current_path(folder_);
    ResetSettings();
    ResetTraces();
    Settings.Startfrequenz = 10000000;
    Settings.Schrittweite = 10000;
    Settings.DataFileCounter = 1;
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    if (dir_) SetEnvironment(kFolderVariable, nullptr);
  }

  std::string File(const std::string& name) const { return folder_ + "/" + name; }
  std::string Line(const std::string& file, int index) const {
    const std::string content = ReadFile(File(file));
    size_t begin = 0;
    for (int i = 1; i < index; ++i) begin = content.find("\r\n", begin) + 2;
    return content.substr(begin, content.find("\r\n", begin) - begin);
  }

  std::optional<TempDir> dir_;
  std::string folder_;
  std::filesystem::path old_cwd_;
};

TEST_F(TraceExport, TwoHundredCrLfLinesOfFrequencyAndDb) {
  ShownTrace[1] = 338;
  ShownTrace[2] = 318;
  ShownTrace[3] = 320;
  ShownTrace[200] = 2;
  SaveTrace();

  std::string expected;
  for (int i = 1; i <= 200; ++i) {
    const char* level = i == 1 ? "5" : i == 2 ? "-1" : i == 3 ? "0" : "-80";
    expected += std::to_string(10000000 + (i - 1) * 10000) + ";" + level + "\r\n";
  }
  EXPECT_EQ(ReadFile(File("fqm1.dat")), expected);
  EXPECT_EQ(Line("fqm1.dat", 200), "11990000;-80");
  EXPECT_EQ(Settings.DataFileCounter, 2);
}

TEST_F(TraceExport, RunningFrequencyKeepsItsSignAndWraps) {
  struct Case {
    int32_t start, step;
    int line;
    const char* text;
  };
  const Case cases[] = {
      {-20000, 10000, 1, "-20000;-80"},
      {-20000, 10000, 3, "0;-80"},
      {2147483642, 10, 2, "-2147483644;-80"},  // past the top of signed 32 bits
      {-2147483647, -10, 2, "2147483639;-80"},
  };
  for (const Case& c : cases) {
    Settings.Startfrequenz = c.start;
    Settings.Schrittweite = c.step;
    Settings.DataFileCounter = 1;
    std::filesystem::remove(File("fqm1.dat"));
    SaveTrace();
    EXPECT_EQ(Line("fqm1.dat", c.line), c.text) << c.start << " + " << c.step;
  }
}

TEST_F(TraceExport, EachSaveGoesToTheNextFreeFileAndNoneIsReplaced) {
  // Left by an earlier run: fqm1.dat and fqm3.dat. The run's saves take 2, 4 and 5.
  WriteFile(File("fqm1.dat"), "yesterday\r\n");
  WriteFile(File("fqm3.dat"), "the day before\r\n");
  for (int save = 1; save <= 3; ++save) {
    ShownTrace[1] = static_cast<int16_t>(320 + 4 * save);
    SaveTrace();
  }
  EXPECT_EQ(Settings.DataFileCounter, 6);
  EXPECT_EQ(ReadFile(File("fqm1.dat")), "yesterday\r\n");
  EXPECT_EQ(ReadFile(File("fqm3.dat")), "the day before\r\n");
  const char* saved[] = {"fqm2.dat", "fqm4.dat", "fqm5.dat"};
  for (int save = 1; save <= 3; ++save) {
    const std::string name = saved[save - 1];
    EXPECT_EQ(ReadFile(File(name)).size(), ReadFile(File("fqm5.dat")).size()) << name;
    EXPECT_EQ(Line(name, 1), "10000000;" + std::to_string(save)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(File("fqm6.dat")));
}

#ifndef _WIN32
TEST_F(TraceExport, WhatStandsUnderTheNameIsPassedOverUntouched) {
  // A link to a device, a dangling link (never made through), a FIFO, a folder.
  ::symlink("/dev/full", File("fqm1.dat").c_str());
  ::symlink(File("made-through.dat").c_str(), File("fqm2.dat").c_str());
  ASSERT_EQ(mkfifo(File("fqm3.dat").c_str(), 0666), 0);
  std::filesystem::create_directory(File("fqm4.dat"));
  SaveTrace();
  EXPECT_EQ(Settings.DataFileCounter, 6);
  EXPECT_EQ(Line("fqm5.dat", 1), "10000000;-80");
  EXPECT_TRUE(std::filesystem::is_symlink(File("fqm1.dat")));
  EXPECT_FALSE(std::filesystem::exists(File("made-through.dat")));
  EXPECT_TRUE(std::filesystem::is_fifo(File("fqm3.dat")));
}

TEST_F(TraceExport, FileCutShortComesWithTheReport) {
  EXPECT_EXIT(
      {
        // Room for 1000 bytes only: the file is cut off in the middle of a line.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 1000;
        setrlimit(RLIMIT_FSIZE, &limit);
        SaveTrace();
      },
      testing::ExitedWithCode(101), "Runtime error 101");
  EXPECT_EQ(ReadFile(File("fqm1.dat")).size(), 1000u);
}

TEST_F(TraceExport, NoFreeNumberLeftIsARunError) {
  Settings.DataFileCounter = 32766;
  WriteFile(File("fqm32766.dat"), "kept\r\n");
  WriteFile(File("fqm32767.dat"), "kept\r\n");
  EXPECT_EXIT(SaveTrace(), testing::ExitedWithCode(80), "Runtime error 80.*fqm32767.dat");
  EXPECT_EQ(ReadFile(File("fqm32767.dat")), "kept\r\n");
}

TEST_F(TraceExport, WriteProtectedFolderIsARunError) {
  chmod(folder_.c_str(), 0555);
  EXPECT_EXIT(
      {
        // Root ignores permission bits: save as an ordinary user.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        SaveTrace();
      },
      testing::ExitedWithCode(5), "Runtime error 5.*fqm1.dat");
  chmod(folder_.c_str(), 0755);
  EXPECT_FALSE(std::filesystem::exists(File("fqm1.dat")));
}
#endif

}  // namespace
