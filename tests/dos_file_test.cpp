// SPDX-License-Identifier: GPL-2.0-or-later

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/dos/console.h"
#include "platform/dos/file_watch.h"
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

#ifndef _WIN32
TEST(TextFile, SpecialFilesAreAccessDeniedAtOnce) {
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

#ifndef _WIN32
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
