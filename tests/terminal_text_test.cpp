// SPDX-License-Identifier: GPL-2.0-or-later
// Outside text as it is printed to a terminal: escape sequences shown, not obeyed; long texts
// cut at a character.
#include "platform/host/system/terminal_text.h"

#include <gtest/gtest.h>

namespace {

using pc::TerminalText;

TEST(TerminalText, ControlCharactersAreShownAndTextStaysAsItIs) {
  const struct {
    std::string text;
    const char* shown;
  } cases[] = {
      {"FT232R USB UART", "FT232R USB UART"},
      {"Ger\xC3\xA4t \xE2\x82\xAC 10\xC2\xB0", "Ger\xC3\xA4t \xE2\x82\xAC 10\xC2\xB0"},
      {"\x1B[2Jclear", "\\x1B[2Jclear"},
      {"\x1B]52;c;SGVsbG8=\x07", "\\x1B]52;c;SGVsbG8=\\x07"},
      {"a\rb\nc\td\x7F", "a\\x0Db\\x0Ac\\x09d\\x7F"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"\xC2\x9B"
       "31m",
       "\\u009B31m"},  // the 8-bit CSI as UTF-8
      {"\x9B"
       "31m",
       "\\x9B31m"},  // and as a byte of its own
      {"\xE2\x80\xAE"
       "txt.exe",
       "\\u202Etxt.exe"},  // right-to-left override
      {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82",
       "\\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80 \\xE2\\x82"},
      {"\\x1B stays", "\\x1B stays"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalText(c.text), c.shown) << c.text;
    // Shown once, it is shown the same again.
    EXPECT_EQ(TerminalText(TerminalText(c.text)), c.shown) << c.text;
  }
}

TEST(TerminalText, LongTextsAreCutAtACharacterWithinTheLimit) {
  const std::string fits(pc::kTerminalFieldLimit, 'x');
  EXPECT_EQ(TerminalText(fits), fits);
  EXPECT_EQ(TerminalText(fits + "y"), std::string(pc::kTerminalFieldLimit - 3, 'x') + "...");
  // 10 kB of escape characters: four times as long when shown, cut to the limit.
  const std::string escapes(10240, '\x1B');
  for (const size_t limit : {pc::kTerminalFieldLimit, pc::kTerminalLineLimit}) {
    const std::string shown = TerminalText(escapes, limit);
    EXPECT_LE(shown.size(), limit);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_EQ(shown.substr(0, 8), "\\x1B\\x1B");
    EXPECT_EQ((shown.size() - 3) % 4, 0u);  // no escape cut in two
  }
  // A character of several bytes is never cut in two.
  std::string umlauts;
  for (int i = 0; i < 100; ++i) umlauts += "\xC3\xA4";
  const std::string shown = TerminalText(umlauts, 10);
  EXPECT_EQ(shown, "\xC3\xA4\xC3\xA4\xC3\xA4...");
}

}  // namespace
