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

TEST_F(SettingsFile, FileWithASecondNameKeepsBoth) {
  WriteFile(dir_.File("fqm.cfg"), kDefaultRewritten);
  ASSERT_EQ(link(dir_.File("fqm.cfg").c_str(), dir_.File("copy.cfg").c_str()), 0);
  const RunResult run = Fqm({"--keys", "u"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(File("fqm.cfg"), kSteppedUp);
  EXPECT_EQ(File("copy.cfg"), kSteppedUp);
  EXPECT_EQ(Others({"fqm.cfg", "copy.cfg"}), std::vector<std::string>{});
}

TEST_F(SettingsFile, FileOfAnotherOwnerKeepsItsOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const struct {
    const char* name;
    mode_t folder;
  } cases[] = {{"open folder", 0777},
               {"sticky folder", 01777},
               // No temporary file can be made beside it: the file is rewritten in place.
               {"folder the user cannot write", 0755}};
  for (const auto& c : cases) {
    WriteFile(dir_.File("fqm.cfg"), kDefaultRewritten);
    ASSERT_EQ(chown(dir_.File("fqm.cfg").c_str(), kSomeoneElse, kSomeoneElse), 0);
    ASSERT_EQ(chmod(dir_.File("fqm.cfg").c_str(), 0646), 0);
    ASSERT_EQ(chmod(dir_.path().c_str(), c.folder), 0);
    RunOptions as_user;
    as_user.uid = kNobody;
    const RunResult run = Fqm({"--keys", "u"}, as_user);
    chmod(dir_.path().c_str(), 0777);
    EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    EXPECT_EQ(File("fqm.cfg"), kSteppedUp) << c.name;
    struct stat after {};
    ASSERT_EQ(stat(dir_.File("fqm.cfg").c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, static_cast<uid_t>(kSomeoneElse)) << c.name;
    EXPECT_EQ(after.st_gid, static_cast<gid_t>(kSomeoneElse)) << c.name;
    EXPECT_EQ(after.st_mode & 07777, 0646u) << c.name;
    EXPECT_EQ(Others({"fqm.cfg", ".fqm"}), std::vector<std::string>{}) << c.name;
  }
}

TEST_F(SettingsFile, BindMountedFileIsWrittenInPlace) {
  TempDir outside;
  WriteFile(outside.File("real.cfg"), kDefaultRewritten);
  WriteFile(dir_.File("fqm.cfg"), "");
  MountNamespace mounts({{outside.File("real.cfg"), dir_.File("fqm.cfg")}});
  if (!mounts.available()) GTEST_SKIP() << mounts.why_not();
  RunOptions inside;
  inside.mount_namespace_of = mounts.pid();
  const RunResult run = Fqm({"--keys", "u"}, inside);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFile(outside.File("real.cfg")), kSteppedUp);
  EXPECT_EQ(Others({"fqm.cfg"}), std::vector<std::string>{});
}

TEST_F(SettingsFile, FullDiskWritesInPlaceWhereItFitsAndElseKeepsTheOldFile) {
  MountNamespace mounts({{"", dir_.path(), 64 * 1024}});
  if (!mounts.available()) GTEST_SKIP() << mounts.why_not();
  const std::string folder = mounts.inside(dir_.path());
  auto fill = [&] {
    const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const std::string block(512, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  };
  RunOptions inside;
  inside.mount_namespace_of = mounts.pid();
  inside.cwd = dir_.path();

  // The new text fits where the old one stands: written in place.
  WriteFile(folder + "/fqm.cfg", kDefaultRewritten);
  fill();
  const RunResult same_size = Fqm({"--keys", "u"}, inside);
  EXPECT_EQ(same_size.exit_code, 0) << same_size.err;
  EXPECT_EQ(ReadFile(folder + "/fqm.cfg"), kSteppedUp);

  // An empty file has no room for the new text: disk write error, the old file whole.
  std::filesystem::remove(folder + "/filler");
  WriteFile(folder + "/fqm.cfg", "");
  fill();
  const RunResult full = Fqm({"--keys", "u"}, inside);
  EXPECT_EQ(full.exit_code, 101) << full.err;
  EXPECT_NE(full.err.find("Runtime error 101"), std::string::npos) << full.err;
  EXPECT_EQ(ReadFile(folder + "/fqm.cfg"), "");

  // A trace file on the full disk is a disk write error too.
  std::filesystem::remove(folder + "/filler");
  WriteFile(folder + "/fqm.cfg", kDefaultRewritten);
  fill();
  const RunResult trace = Fqm({"--keys", "I"}, inside);
  EXPECT_EQ(trace.exit_code, 101) << trace.err;
  EXPECT_EQ(ReadFile(folder + "/fqm.cfg"), kDefaultRewritten);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "fqm.cfg", "fqm1.dat"}));
}

TEST_F(SettingsFile, SpecialFilesAreRefusedAtOnce) {
  // (A regular file in its place would be written into.)
  const std::string not_null = NotTheDevice("/dev/null", 1, 3);
  if (!not_null.empty()) GTEST_SKIP() << not_null;
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
  } kinds[] = {
      {"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); }},
      {"device",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); }},
      {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
  };
  for (const auto& kind : kinds) {
    // In place of the settings file: nothing is read, nothing written.
    std::filesystem::remove_all(dir_.File("fqm.cfg"));
    kind.make(dir_.File("fqm.cfg"));
    RunOptions quick;
    quick.timeout_seconds = 20;
    const RunResult settings = Fqm({"--keys", "u"}, quick);
    EXPECT_FALSE(settings.timed_out) << kind.name;
    EXPECT_EQ(settings.exit_code, 5) << kind.name << ": " << settings.err;
    EXPECT_NE(settings.err.find("Runtime error 5"), std::string::npos) << settings.err;
    EXPECT_EQ(Others({"fqm.cfg"}), std::vector<std::string>{}) << kind.name;
    std::filesystem::remove_all(dir_.File("fqm.cfg"));

    // In place of a trace file: passed over untouched, the trace goes to the next number.
    WriteFile(dir_.File("fqm.cfg"), ConfigWith(10000000, 35000000, 20000));
    kind.make(dir_.File("fqm1.dat"));
    const RunResult trace = Fqm({"--keys", "uIu"}, quick);
    EXPECT_FALSE(trace.timed_out) << kind.name;
    EXPECT_EQ(trace.exit_code, 0) << kind.name << ": " << trace.err;
    EXPECT_EQ(File("fqm2.dat").size(), 200u * std::string("10000000;-80\r\n").size()) << kind.name;
    EXPECT_EQ(Others({"fqm.cfg", "fqm1.dat", "fqm2.dat"}), std::vector<std::string>{}) << kind.name;
    std::filesystem::remove_all(dir_.File("fqm1.dat"));
    std::filesystem::remove(dir_.File("fqm2.dat"));
  }
}

TEST_F(SettingsFile, MissingFolderOnThePathIsPathNotFound) {
  for (const char* name : {"nowhere/lab", "nowhere/deeper/lab"}) {
    const RunResult run = Fqm({"--keys", "q", name});
    EXPECT_EQ(run.exit_code, 3) << name << ": " << run.err;
    EXPECT_NE(run.err.find("Runtime error 3"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists("nowhere"));
  }
}

TEST_F(SettingsFile, RunTimeErrorAfterTheAbortTextStartsOnALineOfItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  WriteFile(dir_.File("fqm.cfg"), kDefaultRewritten);
  chmod(dir_.File("fqm.cfg").c_str(), 0444);
  RunOptions as_user;
  as_user.uid = kNobody;
  as_user.merge_stderr = true;
  const RunResult run = Fqm({"--com2", "sim:silent", "--keys", "u"}, as_user);
  EXPECT_EQ(run.exit_code, 5) << run.out;
  EXPECT_EQ(run.out.rfind(std::string(kAbortOutput) + "\nRuntime error 5", 0), 0u) << run.out;
  EXPECT_EQ(File("fqm.cfg"), kDefaultRewritten);
}

}  // namespace
