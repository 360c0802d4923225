// SPDX-License-Identifier: GPL-2.0-or-later

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/file.h>
#include <sys/wait.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/dos/console.h"
#include "platform/dos/file_watch.h"
#include "platform/host/system/files.h"
#include "platform/machine_state.h"
#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

std::vector<std::string> ReadAll(const std::string& path, int count) {
  TextFile file;
  EXPECT_EQ(OpenForReading(file, path), 0);
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line;
    EXPECT_EQ(ReadTextLine(file, line), 0);
    lines.push_back(line);
  }
  EXPECT_EQ(CloseFile(file), 0);
  return lines;
}

std::vector<std::string> written_files;

// The machine hears of each file the program made and wrote whole, once, as it is closed: not
// of the settings rewrite, nor of a file read.
TEST(TextFile, AFileMadeAndWrittenWholeIsTold) {
  ScopedMachine machine;  // whom it tells is this machine's alone
  TempDir dir;
  written_files.clear();
  OnFileWritten([](const std::string& name) { written_files.push_back(name); });
  TextFile file;
  ASSERT_EQ(CreateForWriting(file, dir.File("fqm1.dat")), 0);
  ASSERT_EQ(WriteTextLine(file, "10000000;-3"), 0);
  EXPECT_TRUE(written_files.empty()) << "told before the close";
  ASSERT_EQ(CloseFile(file), 0);
  ASSERT_EQ(CreateReplacing(file, dir.File("fqm.cfg")), 0);
  ASSERT_EQ(WriteTextLine(file, "Delay        =2"), 0);
  ASSERT_EQ(CloseFile(file), 0);
  ReadAll(dir.File("fqm1.dat"), 1);
  EXPECT_EQ(written_files, (std::vector<std::string>{dir.File("fqm1.dat")}));
}

TEST(TextFile, LineEnds) {
  TempDir dir;
  const std::string path = dir.File("t.txt");
  WriteFile(path,
            "a\r\nb\rc\nd\r\r\ne\x1A"
            "f\r\n");
  EXPECT_EQ(ReadAll(path, 6), (std::vector<std::string>{"a", "b", "c\nd", "", "e", ""}));
}

TEST(TextFile, CrLfSplitAcrossTheReadBuffer) {
  TempDir dir;
  const std::string path = dir.File("t.txt");
  // The CR is the last byte of the first 4096-byte read, its LF the first of the next.
  std::string content;
  for (int i = 0; i < 15; ++i) content += std::string(253, 'x') + "\r\n";
  content += std::string(4095 - content.size(), 'y') + "\r\nz\r\n";
  WriteFile(path, content);
  const auto lines = ReadAll(path, 18);
  EXPECT_EQ(lines[15], std::string(255, 'y'));
  EXPECT_EQ(lines[16], "z");
  EXPECT_EQ(lines[17], "");
}

TEST(TextFile, WritesCrLfAndReportsErrors) {
  TempDir dir;
  TextFile file;
  ASSERT_EQ(CreateForWriting(file, dir.File("out.dat")), 0);
  EXPECT_EQ(WriteTextLine(file, "10000000;-80"), 0);
  EXPECT_EQ(CloseFile(file), 0);
  EXPECT_EQ(ReadFile(dir.File("out.dat")), "10000000;-80\r\n");
  EXPECT_EQ(WriteTextLine(file, "closed"), kFileNotOpen);
  EXPECT_EQ(CloseFile(file), kFileNotOpen);

  EXPECT_EQ(OpenForReading(file, dir.File("missing")), kFileNotFound);
  EXPECT_EQ(OpenForReading(file, dir.File("no/such/in.dat")), kPathNotFound);
  EXPECT_EQ(CreateForWriting(file, dir.File("no/such/out.dat")), kPathNotFound);
  EXPECT_EQ(CreateReplacing(file, dir.File("no/such/out.cfg")), kPathNotFound);
  EXPECT_EQ(CreateForWriting(file, dir.File("out.dat/x")), kPathNotFound);
}

// Create-new never touches a name that exists, whatever stands there, and of many creating one
// name at once exactly one has it.
TEST(TextFile, CreateNewTakesOnlyANameThatIsFree) {
  TempDir dir;
  WriteFile(dir.File("old.dat"), "yesterday\r\n");
  std::vector<std::string> taken = {dir.File("old.dat"), dir.path(), "COM2"};
#ifndef _WIN32
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0666), 0);
  std::filesystem::create_symlink(dir.File("nowhere.dat"), dir.File("dangling.dat"));
  taken.insert(taken.end(), {dir.File("fifo"), dir.File("dangling.dat"), "/dev/null"});
#endif
  for (const std::string& path : taken) {
    TextFile file;
    EXPECT_EQ(CreateNewFile(file, path), kFileExists) << path;
    EXPECT_EQ(WriteTextLine(file, "x"), kFileNotOpen) << path;
  }
  EXPECT_EQ(ReadFile(dir.File("old.dat")), "yesterday\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere.dat")));

  TextFile file;
  ASSERT_EQ(CreateNewFile(file, dir.File("new.dat")), 0);
  ASSERT_EQ(WriteTextLine(file, "today"), 0);
  ASSERT_EQ(CloseFile(file), 0);
  EXPECT_EQ(ReadFile(dir.File("new.dat")), "today\r\n");

  constexpr int kRacers = 8;
  for (int round = 0; round < 20; ++round) {
    const std::string name = dir.File("race" + std::to_string(round) + ".dat");
    std::atomic<int> winners{0};
    std::vector<std::thread> racers;
    for (int i = 0; i < kRacers; ++i) {
      // The host's create under the DOS service, which has one caller, the program's main
      // line (two runs racing are two processes: see the end-to-end tests).
      racers.emplace_back([&] {
        int fd = -1;
        if (CreateNewRegularFile(name, fd).ok()) {
          ++winners;
          CloseRegularFile(fd);
        }
      });
    }
    for (std::thread& racer : racers) racer.join();
    EXPECT_EQ(winners.load(), 1) << name;
  }
}

#ifndef _WIN32
TEST(TextFile, SpecialFilesAreAccessDeniedAtOnce) {
  for (const std::string& why : {NotTheDevice("/dev/null", 1, 3), NotTheDevice("/dev/full", 1, 7)})
    if (!why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0666), 0);
  for (const std::string& path :
       {dir.File("fifo"), std::string("/dev/null"), std::string("/dev/full"), dir.path()}) {
    TextFile file;
    // A FIFO nobody writes to or reads from would hold an open for ever.
    EXPECT_EQ(OpenForReading(file, path), kAccessDenied) << path;
    EXPECT_EQ(CreateForWriting(file, path), kAccessDenied) << path;
    EXPECT_EQ(CreateReplacing(file, path), kAccessDenied) << path;
    EXPECT_EQ(CloseFile(file), kFileNotOpen) << path;
  }
}
#endif

// A file another run holds is waited for with a bound, and a request to end the run ends the
// wait at once: the open fails as a time-out, the file as it was.
TEST(TextFile, AWaitForALockEndsAtARequestToEndTheRun) {
  TempDir dir;
  const std::string path = dir.File("fqm.cfg");
  WriteFile(path, "the other run's\r\n");
  int other = -1;
  ASSERT_TRUE(pc::OpenRegularFile(path, false, other).ok());
  pc::EndLockWaitsWhen([] { return true; });
  int fd = -1;
  const pc::HostResult waited = pc::OpenRegularFile(path, true, fd);
  pc::EndLockWaitsWhen(nullptr);
  EXPECT_TRUE(waited.failed());
  EXPECT_EQ(waited.kind, pc::HostCodeKind::kTimeout);
  EXPECT_NE(waited.detail.find("ended at the request to end the run"), std::string::npos)
      << waited.detail;
  EXPECT_EQ(fd, -1);
  EXPECT_TRUE(pc::CloseRegularFile(other).ok());
  EXPECT_EQ(ReadFile(path), "the other run's\r\n");
}

#ifndef _WIN32
// A file that another run is writing (it holds the lock) stays as that run has it until the
// lock is given: a run killed while it waits has emptied nothing.
TEST(TextFile, AWriterWaitingForAnothersLockLeavesTheFileAlone) {
  const struct {
    const char* how;
    bool replacing;  // through CreateReplacing, on a file with a second name (so in place)
  } cases[] = {{"created for writing", false}, {"replaced in place", true}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.File("fqm1.dat");
    WriteFile(path, "the other run's\r\n");
    ASSERT_EQ(link(path.c_str(), dir.File("second-name").c_str()), 0);
    const int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      TextFile file;
      if ((c.replacing ? CreateReplacing(file, path) : CreateForWriting(file, path)) != 0) _exit(1);
      WriteTextLine(file, "mine");
      CloseFile(file);
      _exit(0);
    }
    ASSERT_GT(writer, 0);
    bool waited = false;
    for (int i = 0; i < 500 && !(waited = WaitsForALock(writer)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    close(other);
    EXPECT_TRUE(waited) << c.how << ": the writer did not wait for the lock";
    EXPECT_EQ(ReadFile(path), "the other run's\r\n") << c.how;
  }
}

TEST(TextFile, ReplacingKeepsTheFileItself) {
  TempDir dir;
  const std::string path = dir.File("lab.cfg");
  WriteFile(path, "old\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(link(path.c_str(), dir.File("other-name").c_str()), 0);
  ASSERT_EQ(symlink("lab.cfg", dir.File("link.cfg").c_str()), 0);
  TextFile file;
  ASSERT_EQ(CreateReplacing(file, dir.File("link.cfg")), 0);
  EXPECT_EQ(WriteTextLine(file, "new"), 0);
  EXPECT_EQ(ReadFile(path), "old\r\n") << "nothing changes before the close";
  EXPECT_EQ(CloseFile(file), 0);
  EXPECT_EQ(ReadFile(path), "new\r\n");
  EXPECT_EQ(ReadFile(dir.File("other-name")), "new\r\n");
  struct stat after {};
  ASSERT_EQ(lstat(dir.File("link.cfg").c_str(), &after), 0);
  EXPECT_TRUE(S_ISLNK(after.st_mode));
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_nlink, 2u);

  // A longer and then a shorter text, through the rename now that the second name is gone.
  ASSERT_EQ(unlink(dir.File("other-name").c_str()), 0);
  for (const std::string& text : {std::string(5000, 'x'), std::string("short")}) {
    ASSERT_EQ(CreateReplacing(file, path), 0);
    EXPECT_EQ(WriteTextLine(file, text), 0);
    EXPECT_EQ(CloseFile(file), 0);
    EXPECT_EQ(ReadFile(path), text + "\r\n");
  }
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    entries += !entry.is_symlink();
  EXPECT_EQ(entries, 1) << "no temporary file is left";
}
#endif

// The program's names are code page 437; the host's are UTF-8, also for an argument with
// characters that code page 437 lacks.
TEST(TextFile, NamesAreTheHostsInUtf8) {
  ScopedMachine machine;  // the arguments are this machine's alone
  TempDir dir;
  struct Case {
    std::string argument, seen, host;
    bool lossy;
  };
  const Case cases[] = {
      {"Messger\xC3\xA4t", "Messger\x84t", "Messger\xC3\xA4t", false},
      {"\xC3\x9C"
       "bung \xCE\xB1\xCE\xB2",
       "\x9A"
       "bung \xE0?",
       "\xC3\x9C"
       "bung \xCE\xB1\xCE\xB2",
       true},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??", "\xE6\x97\xA5\xE6\x9C\xAC", true},
#ifndef _WIN32  // a Windows name is UTF-16: no name there holds bytes that are not UTF-8
      {"Latin1-\xE4", "Latin1-?", "Latin1-\xE4", true},  // not UTF-8 at all
#endif
  };
  for (const Case& c : cases) {
    std::string argument = dir.File(c.argument);
    char* args[] = {argument.data()};
    const std::vector<std::string> lossy = SetProgramArguments(1, args);
    EXPECT_EQ(lossy, c.lossy ? std::vector<std::string>{argument} : std::vector<std::string>{});
    EXPECT_EQ(ParamStr(1), dir.File(c.seen));
    // The window's title names it as the host gave it.
    EXPECT_EQ(HostArgument(1), argument);
    // Files named after the argument, as the program names its configuration file.
    TextFile file;
    ASSERT_EQ(CreateReplacing(file, ParamStr(1) + ".cfg"), 0) << c.argument;
    EXPECT_EQ(WriteTextLine(file, "x"), 0);
    EXPECT_EQ(CloseFile(file), 0);
    EXPECT_EQ(ReadFile(dir.File(c.host + ".cfg")), "x\r\n") << c.argument;
    ASSERT_EQ(CreateForWriting(file, ParamStr(1) + ".dat"), 0);
    EXPECT_EQ(CloseFile(file), 0);
    EXPECT_TRUE(FileExists(dir.File(c.host + ".dat")));
    EXPECT_EQ(ReadAll(ParamStr(1) + ".cfg", 1), std::vector<std::string>{"x"});
  }
  // Other names in code page 437 are the host's in UTF-8: a trace file, say.
  TextFile file;
  ASSERT_EQ(CreateForWriting(file, dir.File("Me\xE6wert")), 0);
  EXPECT_EQ(CloseFile(file), 0);
  EXPECT_TRUE(FileExists(dir.File("Me\xC2\xB5wert")));
}

// What a user without a terminal is shown at the way out: the text screen since it was last
// cleared and the run-time error report, once.
TEST(ExitReport, TheTextScreenAndTheErrorReport) {
  ScopedMachine machine;
  static std::vector<std::string> shown;
  shown.clear();
  SetExitReportViewer([](const std::string& text) { shown.push_back(text); });
  testing::internal::CaptureStdout();
  WriteText("before the clear");
  ClrScr();
  WriteLine();
  WriteLine();
  WriteText(
      "   Abbruch durch Daten\x81"
      "bertragungsfehler");
  testing::internal::GetCapturedStdout();
  AddExitReport("Runtime error 101: disk write error (fqm1.dat)\n");
  ShowExitReport();
  ShowExitReport();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "Abbruch durch Daten\xC3\xBC"
            "bertragungsfehler\n"
            "Runtime error 101: disk write error (fqm1.dat)");
}

// Notes (advice, warnings) go to standard error, to the window as they come (also those said
// before it opened), and into the box at the way out beside a report, but bring no box alone.
TEST(ExitReport, NotesReachTheWindowAndJoinAReport) {
  static std::vector<std::string> boxed, noted;
  for (const bool report : {false, true}) {
    ScopedMachine machine;
    boxed.clear();
    noted.clear();
    SetExitReportViewer([](const std::string& text) { boxed.push_back(text); });
    testing::internal::CaptureStderr();
    SayNote("the latency timer of /dev/ttyUSB0 is 16 ms");
    SetNoteViewer([](const std::string& text) { noted.push_back(text); });
    SayNote("--com1 sim is not used");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "fqm: the latency timer of /dev/ttyUSB0 is 16 ms\nfqm: --com1 sim is not used\n");
    EXPECT_EQ(noted, (std::vector<std::string>{"the latency timer of /dev/ttyUSB0 is 16 ms",
                                               "--com1 sim is not used"}));
    if (report) AddExitReport("Runtime error 101: disk write error (fqm1.dat)");
    ShowExitReport();
    if (!report) {
      EXPECT_EQ(boxed, std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(boxed.size(), 1u);
    EXPECT_EQ(boxed[0],
              "Runtime error 101: disk write error (fqm1.dat)\n\n"
              "the latency timer of /dev/ttyUSB0 is 16 ms\n--com1 sim is not used");
  }
}

TEST(ExitReportDeathTest, RunErrorReachesTheViewerBeforeTheEnd) {
  EXPECT_EXIT(
      {
        SetExitReportViewer(
            [](const std::string& text) { std::fprintf(stderr, "[box] %s\n", text.c_str()); });
        ClrScr();
        RunError(101, "Messger\x84t.cfg");
      },
      testing::ExitedWithCode(101),
      "Runtime error 101: disk write error \\(Messger\xC3\xA4t.cfg\\)\n"
      "\\[box\\] Runtime error 101: disk write error \\(Messger\xC3\xA4t.cfg\\)");
}

}  // namespace
