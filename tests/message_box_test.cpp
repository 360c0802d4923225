// SPDX-License-Identifier: GPL-2.0-or-later
// The text of a message box in lines a screen holds.
#include "platform/host/desktop/message_box.h"

#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
