// SPDX-License-Identifier: GPL-2.0-or-later

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/test_support.h"

namespace {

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
  EXPECT_EQ(CreateForWriting(file, dir.File("no/such/out.dat")), kFileNotFound);
  EXPECT_EQ(OpenForReading(file, dir.path()), kAccessDenied);
  EXPECT_EQ(CreateReplacing(file, dir.path()), kAccessDenied);

  ASSERT_EQ(CreateForWriting(file, "/dev/full"), 0);
  EXPECT_EQ(WriteTextLine(file, "x"), 0);  // buffered
  EXPECT_EQ(CloseFile(file), kDiskWriteError);
}

}  // namespace
