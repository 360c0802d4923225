// SPDX-License-Identifier: GPL-2.0-or-later
// Entering the working folder: made with its parents where missing, then made current.
#include "platform/host/system/folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/process.h"
#include "support/test_support.h"

namespace {

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = std::filesystem::current_path(); }
  void TearDown() override { std::filesystem::current_path(before_); }

  TempDir dir_;
  std::filesystem::path before_;
};

#ifndef _WIN32
unsigned ModeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}
#endif

TEST_F(FolderTest, MakesMissingFoldersWithTheModeAndEntersThem) {
  const std::string folder = dir_.File("share/fqm");
  std::string error;
  ASSERT_TRUE(EnterFolder(folder, 0700, error)) << error;
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(folder));
#ifndef _WIN32  // Windows folders have no mode
  EXPECT_EQ(ModeOf(dir_.File("share")), 0700u);
  EXPECT_EQ(ModeOf(folder), 0700u);
  // An existing folder is entered as it is.
  chmod(folder.c_str(), 0750);
#endif
  ASSERT_TRUE(EnterFolder(folder + "/", 0700, error)) << error;
#ifndef _WIN32
  EXPECT_EQ(ModeOf(folder), 0750u);
#endif
}

TEST_F(FolderTest, RelativeFolderIsTakenFromTheCurrentOne) {
  std::filesystem::current_path(dir_.path());
  std::string error;
  ASSERT_TRUE(EnterFolder("lab/one", 0777, error)) << error;
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir_.File("lab/one")));
}

TEST_F(FolderTest, AFileInThePathIsAnErrorThatNamesIt) {
  WriteFile(dir_.File("plain"), "x");
  std::string error;
  EXPECT_FALSE(EnterFolder(dir_.File("plain/fqm"), 0700, error));
  EXPECT_NE(error.find(dir_.File("plain")), std::string::npos) << error;
  EXPECT_EQ(std::filesystem::current_path(), before_);
  EXPECT_EQ(ReadFile(dir_.File("plain")), "x");
}

// The program ends before anything else when its folder cannot be had.
TEST_F(FolderTest, ProgramEndsWithCode73WhenItsFolderCannotBeMade) {
  WriteFile(dir_.File("plain"), "x");
  RunOptions options;
  options.cwd = dir_.path();
  const RunResult run =
      RunProgram(FQM_BINARY, {"--headless", "--folder", dir_.File("plain/fqm")}, options);
  EXPECT_EQ(run.exit_code, 73);
  EXPECT_NE(run.err.find("fqm: cannot make " + dir_.File("plain/fqm")), std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("fqm.cfg")));
}

}  // namespace
