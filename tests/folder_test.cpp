// SPDX-License-Identifier: GPL-2.0-or-later
// Entering the working folder: made with its parents where missing, then made current; the
// documents folder as the desktop's user dirs file names it; full paths.
#include "platform/host/system/folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "support/process.h"
#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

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

TEST_F(FolderTest, MakesMissingFoldersAsTheUserMasksThemAndEntersThem) {
  const std::string folder = dir_.File("share/fqm");
#ifndef _WIN32  // Windows folders have no mode
  const mode_t mask = umask(027);
#endif
  ASSERT_TRUE(EnterFolder(folder).ok());
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(folder));
#ifndef _WIN32
  umask(mask);
  EXPECT_EQ(ModeOf(dir_.File("share")), 0750u);
  EXPECT_EQ(ModeOf(folder), 0750u);
  // An existing folder is entered as it is.
  chmod(folder.c_str(), 0700);
#endif
  ASSERT_TRUE(EnterFolder(folder + "/").ok());
#ifndef _WIN32
  EXPECT_EQ(ModeOf(folder), 0700u);
#endif
}

TEST_F(FolderTest, RelativeFolderIsTakenFromTheCurrentOne) {
  std::filesystem::current_path(dir_.path());
  ASSERT_TRUE(EnterFolder("lab/one").ok());
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir_.File("lab/one")));
}

TEST_F(FolderTest, AFileInThePathIsAnErrorThatNamesIt) {
  WriteFile(dir_.File("plain"), "x");
  const HostResult entered = EnterFolder(dir_.File("plain/fqm"));
  EXPECT_TRUE(entered.failed());
  const std::string error = HostMessage(entered);
  EXPECT_NE(error.find("cannot make " + dir_.File("plain")), std::string::npos) << error;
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

// The file as the desktop writes it (a shell fragment of quoted assignments) and as users edit it.
TEST(UserDirs, TheDocumentsFolderAsTheFileNamesIt) {
  const struct {
    const char* text;
    const char* documents;  // "": none named
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       "/home/u/Dokumente"},
      {"# written by the desktop\n  XDG_DOCUMENTS_DIR=\"/srv/docs/\"\r\n", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"${HOME}/My \\\"Docs\\\"\"\n", "/home/u/My \"Docs\""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u"},  // turned off: the home folder itself
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "/home/u/b"},
      {"XDG_DOCUMENTS_DIR=\"docs\"\n", ""},         // relative: not valid
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", ""},  // no $HOME
      {"XDG_DOCUMENTS_DIR=$HOME/Documents\n", ""},  // not quoted
      {"XDG_DOCUMENTS_DIR=\"$HOME/open\n", ""},     // quote not closed
      {"#XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", ""},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/home/u"},
      {"XDG_DOCUMENTS_DIR=\"/\"\n", "/"},
      {"XDG_DOCUMENTS_DIR=\"/srv/docs\" \t\r\n", "/srv/docs"},  // blanks after the quote
      {"XDG_DOCUMENTS_DIR=\"/srv/docs\"x\n", ""},               // more after it
      {"XDG_DOCUMENTS_DIR=\"/srv/docs\\\"\n", ""},              // the quote escaped: not closed
      {"MY_XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", ""},             // another name
      {"XDG_DOCUMENTS_DIRS=\"/srv/docs\"\n", ""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"docs\"\n", "/home/u/a"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DocumentsInUserDirs(c.text, "/home/u"), c.documents) << c.text;
  }
}

#ifndef _WIN32
// Where the ports file lives: $XDG_CONFIG_HOME/fqm when that is a full path (a relative or empty
// one is passed over, as the base directory rules say), else ~/.config/fqm.
TEST_F(FolderTest, TheConfigurationFolderFromTheEnvironment) {
  const struct {
    const char* config_home;  // nullptr: unset
    const char* home;         // nullptr: unset
    const char* folder;       // "": none
  } cases[] = {
      {"/srv/cfg", "/home/u", "/srv/cfg/fqm"},
      {nullptr, "/home/u", "/home/u/.config/fqm"},
      {"", "/home/u", "/home/u/.config/fqm"},
      {"cfg", "/home/u", "/home/u/.config/fqm"},
      {"./cfg", "/home/u", "/home/u/.config/fqm"},
      {"/srv/cfg", nullptr, "/srv/cfg/fqm"},
      {"cfg", nullptr, ""},
      {nullptr, "home", ""},
  };
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  const char* saved_home = std::getenv("HOME");
  const std::string config_before = saved_config ? saved_config : "",
                    home_before = saved_home ? saved_home : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.config_home ? c.config_home : "(unset)") + " / " +
                 (c.home ? c.home : "(unset)"));
    SetEnvironment("XDG_CONFIG_HOME", c.config_home);
    SetEnvironment("HOME", c.home);
    std::string folder;
    const HostResult found = UserConfigFolder(folder);
    EXPECT_EQ(found.ok(), *c.folder != '\0') << HostMessage(found);
    if (found.ok()) {
      EXPECT_EQ(folder, c.folder);
    } else {
      EXPECT_FALSE(HostMessage(found).empty());
    }
  }
  SetEnvironment("XDG_CONFIG_HOME", saved_config ? config_before.c_str() : nullptr);
  SetEnvironment("HOME", saved_home ? home_before.c_str() : nullptr);
}
#endif

TEST_F(FolderTest, FullPathsAreTakenInTheCurrentFolder) {
  std::filesystem::current_path(dir_.path());
  const std::string here = CurrentFolder();
  EXPECT_EQ(std::filesystem::path(here), std::filesystem::canonical(dir_.path()));
  EXPECT_EQ(FullPath("fqm1.dat"),
            here +
                (here.back() == kFolderSeparators[0] ? "" : std::string(1, kFolderSeparators[0])) +
                "fqm1.dat");
#ifndef _WIN32
  EXPECT_EQ(FullPath("/srv/fqm1.dat"), "/srv/fqm1.dat");
#else
  EXPECT_EQ(FullPath("C:\\lab\\fqm1.dat"), "C:\\lab\\fqm1.dat");
#endif
}

}  // namespace
