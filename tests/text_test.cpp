// SPDX-License-Identifier: GPL-2.0-or-later

#include "common/text.h"

#include <gtest/gtest.h>

#include "control/settings.h"
#include "measure/level_scale.h"
#include "platform/dos/cp437.h"

// The stand-in's own parts, which this reaches inside.
namespace {
using namespace pc;
}  // namespace

TEST(FormatFrequency, InsertsAtMostTwoSeparators) {
  // Groups of three are split off from the right, twice at most, so the leading group may be
  // longer, as in 2147.483.647. The sign counts as something in front of a group, hence -.123. The
  // lowest int32_t has no positive counterpart, so code that negates first would overflow on it.
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1234, "1.234"},
      {10000000, "10.000.000"},
      {123456, "123.456"},
      {1234567, "1.234.567"},
      {2147483647, "2147.483.647"},
      {-123, "-.123"},
      {-1234, "-1.234"},
      {-2147483647 - 1, "-2147.483.648"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFrequency(c.value), c.text) << c.value;
  EXPECT_EQ(DecimalText(-80), "-80");
}

// Rounding halves to even would give 2 for 2.5 and 0 for -0.5.
TEST(Round, HalvesGoAwayFromZero) {
  EXPECT_EQ(Round(2.5), 3);
  EXPECT_EQ(Round(-2.5), -3);
  EXPECT_EQ(Round(2.4999), 2);
  EXPECT_EQ(Round(-0.5), -1);
  EXPECT_EQ(Round(2147483647.0), 2147483647);
}

TEST(RoundDeathTest, OutOfRangeIsRunError207) {
  // Round ends the process here, so the call runs in a child process whose exit code and error
  // output are checked.
  EXPECT_EXIT(Round(3e9), testing::ExitedWithCode(207), "Runtime error 207");
}

TEST(Cp437, GermanTextShowsAsUtf8) {
  // The literal is split because a hex escape takes in every hex digit that follows, and the b and
  // e of the next word are such digits.
  EXPECT_EQ(Cp437ToUtf8("Daten\x81"
                        "bertragung"),
            "Daten\xC3\xBC"
            "bertragung");
  EXPECT_EQ(UnicodeToCp437(0x00FC), 0x81);
  EXPECT_EQ(Cp437ToUnicode(0xFF), 0x00A0);
  EXPECT_EQ(Cp437ToUnicode(0xE1), 0x00DF);
  EXPECT_EQ(UnicodeToCp437(0x20AC), 0);  // no euro sign in code page 437
}

TEST(Utf8, OnlyTheShortestFormOfACharacterDecodes) {
  // The accepted rows sit at the edges of each length, such as U+07FF in two bytes and U+0800 in
  // three. The refused ones lie just beyond an edge or spell a character in more bytes than it
  // needs.
  const struct {
    const char* bytes;
    size_t length;  // 0: refused
    unsigned code_point;
  } cases[] = {
      {"S", 1, 'S'},
      {"\xC2\x80", 2, 0x80},
      {"\xC3\xBC", 2, 0xFC},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xEE\x80\x80", 3, 0xE000},
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC1\x93", 0, 0},          // "S" in two bytes
      {"\xC0\xBC", 0, 0},          // "<" in two bytes
      {"\xE0\x81\x93", 0, 0},      // "S" in three
      {"\xE0\x9F\xBF", 0, 0},      // U+07FF in three
      {"\xF0\x8F\xBF\xBF", 0, 0},  // U+FFFF in four
      {"\xED\xA0\x80", 0, 0},      // surrogates
      {"\xED\xBF\xBF", 0, 0},
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      {"\x80", 0, 0},      // a continuation byte alone
      {"\xE2\x82", 0, 0},  // cut short
      {"\xC3S", 0, 0},
  };
  for (const auto& c : cases) {
    unsigned code_point = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes, 0, code_point), c.length) << c.bytes;
    // After a refusal only the length 0 is checked, not what code_point then holds.
    if (c.length != 0) {
      EXPECT_EQ(code_point, c.code_point) << c.bytes;
    }
  }
}

TEST(Cp437, HostTextInCodePage437) {
  struct Case {
    std::string utf8, cp437;
    bool lossy;
  };
  const Case cases[] = {
      {"fqm", "fqm", false},
      {"Messger\xC3\xA4t \xC3\x84\xC3\x96\xC3\x9C\xC3\x9F", "Messger\x84t \x8E\x99\x9A\xE1", false},
      {"10 \xC2\xB5V \xC2\xB1\xC2\xB0", "10 \xE6V \xF1\xF8", false},
      {"\xE2\x82\xAC 5", "? 5", true},    // the euro sign
      {"\xF0\x9F\x98\x80!", "?!", true},  // outside the basic plane
      {"a\xE4"
       "b",
       "a?b", true},        // Latin-1, not UTF-8
      {"\xC3", "?", true},  // cut short
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a call that leaves the flag unset fails.
    bool lossy = !c.lossy;
    EXPECT_EQ(Utf8ToCp437(c.utf8, lossy), c.cp437) << c.utf8;
    EXPECT_EQ(lossy, c.lossy) << c.utf8;
    // Only a lossless conversion can be turned back, since a question mark no longer tells what it
    // replaced.
    if (!c.lossy) {
      EXPECT_EQ(Cp437ToUtf8(c.cp437), c.utf8);
    }
  }
  // The stray 0xE4 alone becomes U+FFFD, and decoding resumes at the next byte, so the valid pair
  // after it survives.
  EXPECT_EQ(ValidUtf8("a\xE4\xC3\xA4"), "a\xEF\xBF\xBD\xC3\xA4");
  EXPECT_EQ(ValidUtf8("fqm \xE2\x80\x94 COM1"), "fqm \xE2\x80\x94 COM1");
}

class LevelScale : public testing::Test {
 protected:
  // Settings is shared by all tests, so both factors are set again before each one and a changed
  // calibration does not carry over.
  void SetUp() override {
    Settings.Korrfaktor1 = 50;
    Settings.Korrfaktor2 = 2.5;
  }
};

// Pixels are (level - 50) * 2.5, and four pixels make one dB above -80. Level 51 gives 2.5,
// rounded to 3 pixels, and -79.375, rounded to -79 dB.
TEST_F(LevelScale, DefaultScale) {
  const struct {
    uint8_t level;
    int32_t pixels, db;
  } cases[] = {{50, 0, -80},  {51, 3, -79},    {49, -3, -81},
               {178, 320, 0}, {0, -125, -111}, {185, 338, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(LevelToPixels(c.level), c.pixels) << int{c.level};
    EXPECT_EQ(LevelToDb(c.level), c.db) << int{c.level};
  }
  // Rounding twice differs from rounding once.
  EXPECT_EQ(PixelsToDb(LevelToPixels(185)), 5);
}

TEST_F(LevelScale, PixelsToDb) {
  const int32_t heights[] = {0, 1, 2, 3, 318, 319, 320, 321, 322, 400};
  // The -80 is added before rounding, so halves go away from zero in the final value: 2 pixels are
  // -79.5 and give -80, while 322 are 0.5 and give 1.
  const int32_t db[] = {-80, -80, -80, -79, -1, 0, 0, 0, 1, 20};
  for (size_t i = 0; i < std::size(heights); ++i)
    EXPECT_EQ(PixelsToDb(heights[i]), db[i]) << heights[i];
}

TEST_F(LevelScale, CalibrationTakesEffectAtOnce) {
  Settings.Korrfaktor1 = 60;
  Settings.Korrfaktor2 = 2.0;
  // (220 - 60) * 2.0 is 320. A table computed from the earlier factors would fail here.
  EXPECT_EQ(LevelToPixels(220), 320);
  EXPECT_EQ(LevelToDb(60), -80);
}
