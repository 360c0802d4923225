// SPDX-License-Identifier: GPL-2.0-or-later
// The text of a message box in lines a screen holds.
#include "platform/host/desktop/message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

TEST(MessageBoxText, WrapsAtBlanksThenAtFolderSeparatorsThenAnywhere) {
  const struct {
    const char* text;
    size_t width;
    const char* wrapped;
  } cases[] = {
      {"short enough", 20, "short enough"},
      {"one two three four", 9, "one two\nthree\nfour"},
      {"line\nends stay", 9, "line\nends stay"},
      {"Runtime error 5 (cannot create /home/u/Documents/fqm/fqm.cfg)", 24,
       "Runtime error 5 (cannot\ncreate\n/home/u/Documents/fqm/\nfqm.cfg)"},
      {"C:\\Users\\u\\Documents\\fqm", 16, "C:\\Users\\u\\\nDocuments\\fqm"},
      // A stable device name longer than a line breaks between its folders, not inside the
      // adapter's name ("...Controller_D-if0" / "0-port0").
      {"/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0 is in "
       "use",
       70,
       "/dev/serial/by-id/\nusb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0 is "
       "in\nuse"},
      {"abcdefghijkl", 5, "abcde\nfghij\nkl"},
      // Characters, not bytes: five letters with umlauts fit a line of five.
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6 x", 5,
       "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\nx"},
      {"", 5, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrapText(c.text, c.width), c.wrapped) << c.text;
  }
}

TEST(MessageBoxText, NoLineIsLongerThanTheWidth) {
  const std::string path = "/" + std::string(259, 'p');
  const std::string wrapped = WrapText("fqm: cannot make " + path + ": File name too long");
  size_t longest = 0;
  for (size_t start = 0; start <= wrapped.size();) {
    const size_t end = std::min(wrapped.find('\n', start), wrapped.size());
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  EXPECT_LE(longest, kBoxLineLength);
  // Nothing is lost but the blanks the lines broke at.
  std::string joined = wrapped;
  joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
  EXPECT_EQ(joined, "fqm: cannot make" + path + ": File name too long");
}

// The lines of `text`.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// However long the report, a box shows its first lines and says how many more there are and
// where they went; only as much of it as those lines hold is wrapped.
TEST(MessageBoxText, ABoxShowsTheFirstLinesAndSaysWhereTheRestIs) {
  std::string hundred, half_a_million;
  for (int i = 1; i <= 100; ++i) hundred += "line " + std::to_string(i) + "\n";
  for (int i = 0; i < 524288; ++i) half_a_million += "x\n";
  const struct {
    const char* what;
    std::string text;
    size_t more;  // 0: shown whole
  } cases[] = {
      {"short", "fqm: COM2: cannot open /dev/ttyUSB0: No such file or directory", 0},
      {"as many lines as fit", std::string(kBoxMostLines - 1, '\n') + "last", 0},
      {"100 lines", hundred, 100 - (kBoxMostLines - 1)},
      {"524,288 lines", half_a_million, 524288 - (kBoxMostLines - 1)},
      {"one line of 10 MB", std::string(10 << 20, 'p'), 0},
  };
  for (const auto& c : cases) {
    const std::string shown = BoxText(c.text);
    const std::vector<std::string> lines = LinesOf(shown);
    EXPECT_LE(lines.size(), kBoxMostLines) << c.what;
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << c.what;
    if (c.more == 0 && c.text.size() < 1000) {
      EXPECT_EQ(shown, WrapText(c.text)) << c.what;
      continue;
    }
    ASSERT_EQ(lines.size(), kBoxMostLines) << c.what;
    EXPECT_EQ(lines.back().rfind("... ", 0), 0u) << c.what << ": " << lines.back();
    EXPECT_NE(lines.back().find("on standard output and standard error"), std::string::npos);
    if (c.more > 0) {
      EXPECT_EQ(lines.back().substr(4, lines.back().find(' ', 4) - 4), std::to_string(c.more))
          << c.what;
      EXPECT_EQ(lines[0], c.text.substr(0, c.text.find('\n'))) << c.what;
    }
  }
}

}  // namespace
