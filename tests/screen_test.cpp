// SPDX-License-Identifier: GPL-2.0-or-later
// The fixed screen (grid, labels, title, menu), the status lines and the number entry, checked
// on the framebuffer. What measures (the start line) is checked through the program in
// screen_program_test.cpp.
#include "screen/screen.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "common/text.h"
#include "control/settings.h"
#include "platform/bios/keyboard.h"
#include "platform/graph.h"
#include "platform/machine_state.h"
#include "platform/video/framebuffer.h"
#include "screen/status_lines.h"
#include "support/frame_probe.h"
#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

constexpr int kBlue = 1, kGrey = 7, kWhite = 15;

// The state InitScreen leaves, without its measurement: blue screen, small font, colour 15.
class Screen : public testing::Test {
 protected:
  ScopedMachine machine_;
  void SetUp() override {
    ResetSettings();
    Settings.Startfrequenz = 10000000;
    Settings.Schrittweite = 10000;
    Settings.ConfigFileName = "fqm.cfg";
    int driver = kVga, mode = kVgaHi;
    InitGraph(driver, mode, "");
    SetBkColor(1);
    ClearViewPort();
    SetTextStyle(kSmallFont, kHorizDir, 0);
  }
  void TearDown() override { ResetSettings(); }
  static void Type(const std::string& keys) {
    for (char c : keys) PushKey(static_cast<uint8_t>(c));
  }
  // True when the viewport is the full screen with clipping on.
  static bool FullScreenViewport() {
    const int before = ScreenPixel(639, 479);
    PutPixel(639, 479, 3);
    PutPixel(640, 0, 3);
    const bool full = ScreenPixel(639, 479) == 3 && FindInk(3).count == 1;
    PutPixel(639, 479, before);
    return full;
  }
};

// ---- grid ----

TEST_F(Screen, GridLinesAndTicks) {
  DrawGrid(GraphX0, GraphY0, 10000000, 10000);
  for (int k = 0; k <= 8; ++k) {
    const int y = 380 - 40 * k;
    EXPECT_EQ(FindInk(kGrey, 50, y, 450, y).count, 401) << "horizontal " << y;
    EXPECT_EQ(ScreenPixel(49, y), kBlue) << y;
    EXPECT_EQ(ScreenPixel(451, y), kBlue) << y;
  }
  for (int k = 0; k <= 5; ++k) {
    const int x = 50 + 80 * k;
    EXPECT_EQ(FindInk(kGrey, x, 60, x, 380).count, 321) << "vertical " << x;
    EXPECT_EQ(ScreenPixel(x, 59), kBlue) << x;
    EXPECT_EQ(ScreenPixel(x, 381), kBlue) << x;
  }
  for (int k = 0; k <= 10; ++k) {
    const int x = 50 + 40 * k;
    EXPECT_EQ(FindInk(kGrey, x, 376, x, 380).count, 5) << "tick " << x;
    if (k % 2 == 1) {
      EXPECT_EQ(ScreenPixel(x, 375), kBlue) << "tick " << x;
    }
  }
  // Inside the grid nothing else is drawn: 9 + 6 lines and 5 ticks between the lines.
  EXPECT_EQ(FindInk(kGrey, 50, 60, 450, 380).count, 9 * 401 + 6 * 321 - 9 * 6 + 5 * 4);
  EXPECT_EQ(FindInk(kWhite).count, 0);
  // DrawGrid leaves colour 15 and the small font.
  EXPECT_EQ(GetColor(), kWhite);
  EXPECT_EQ(TextWidth("Wert : "), 40);
}

TEST_F(Screen, DbLabels) {
  DrawGrid(GraphX0, GraphY0, 10000000, 10000);
  const std::vector<uint8_t> frame = Snapshot();
  for (int k = 0; k <= 8; ++k) {
    const int y = 372 - 40 * k;
    const std::string text = DecimalText(10 * k - 80);
    EXPECT_TRUE(ShowsText(frame, 25, y, text, kSmallFont, kGrey)) << text;
  }
  // The bottom label reads -80 at (25, 372), the top one 0 at (25, 52), clear of the grid.
  const std::vector<uint8_t>& f = frame;
  auto ink = [&f](int x1, int y1, int x2, int y2) {
    InkBox box{x2 + 1, y2 + 1, -1, -1, 0};
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (f[y * 640 + x] == kGrey) {
          box.left = std::min(box.left, x), box.right = std::max(box.right, x);
          box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y), ++box.count;
        }
    return box;
  };
  const InkBox bottom = ink(0, 362, 49, 385);
  EXPECT_EQ(bottom.left, 25);
  EXPECT_EQ(bottom.top, 372);
  EXPECT_EQ(bottom.bottom, 378);
  const InkBox top = ink(0, 40, 49, 70);
  EXPECT_GE(top.left, 25);
  EXPECT_EQ(top.top, 52);
  EXPECT_EQ(top.bottom, 58);
  EXPECT_EQ(ink(43, 40, 49, 385).count, 0);  // a gap between labels and grid
}

TEST_F(Screen, FrequencyLabels) {
  struct Case {
    int32_t f0, step;
  };
  const Case cases[] = {
      {10000000, 10000},  {10000000, 0},  // six identical labels
      {-5000, -10},                       // minus signs as FormatFrequency forms them
      {2147483000, 1000},                 // wraps in 32-bit arithmetic past the largest value
      {1, 107374183},                     // 40 steps wrap: 40 * step exceeds 32 bits
  };
  for (const Case& c : cases) {
    SetUp();
    DrawGrid(GraphX0, GraphY0, c.f0, c.step);
    const std::vector<uint8_t> frame = Snapshot();
    uint32_t f = static_cast<uint32_t>(c.f0);
    for (int k = 0; k <= 5; ++k) {
      const std::string text = FormatFrequency(static_cast<int32_t>(f));
      EXPECT_TRUE(ShowsText(frame, 42 + 80 * k, 390, text, kSmallFont, kGrey))
          << c.f0 << " " << c.step << " label " << k << " " << text;
      f += 40u * static_cast<uint32_t>(c.step);
    }
  }
  EXPECT_EQ(FormatFrequency(-5000), "-5.000");
  EXPECT_EQ(FormatFrequency(-123), "-.123");
  EXPECT_EQ(FormatFrequency(12000000), "12.000.000");
  EXPECT_EQ(FormatFrequency(-2147483647 - 1), "-2147.483.648");
}

// ---- status lines ----

TEST_F(Screen, ClearResultAreaFillsItsRectangleOnly) {
  SetColor(kWhite);
  for (int y = 410; y <= 460; ++y) Line(280, y, 570, y);
  ClearResultArea();
  const InkBox cleared = FindInk(kBlue, 280, 410, 570, 460);
  EXPECT_EQ(cleared.left, 300);
  EXPECT_EQ(cleared.top, 420);
  EXPECT_EQ(cleared.right, 550);
  EXPECT_EQ(cleared.bottom, 442);
  EXPECT_EQ(cleared.count, 251 * 23);
  EXPECT_TRUE(FullScreenViewport());
}

TEST_F(Screen, StepLine) {
  Settings.Schrittweite = -1234;
  ShowStepLine();
  const std::vector<uint8_t> frame = Snapshot();
  EXPECT_TRUE(ShowsText(frame, 50, 440, "Schritt(w)eite  : ", kSmallFont, kWhite));
  EXPECT_TRUE(ShowsText(frame, 160, 440, "-1.234 Hz", kSmallFont, kWhite));
}

// ---- number entry ----

struct EntryCase {
  std::string keys;  // Enter ends each
  int32_t value;
};

TEST_F(Screen, ReadNumberTakesTheParsedValueOrOne) {
  const EntryCase cases[] = {
      {"\r", 1},
      {"10000000\r", 10000000},
      {"10.000.000\r", 1},  // the text as shown is no number
      {"12\b3\r", 1},       // Backspace is a character
      {"1\x1b\r", 1},       // so is Escape
      {"   42\r", 42},
      {"42 \r", 1},
      {"+42\r", 42},
      {"-42\r", -42},
      {"$1F\r", 31},
      {"$1f\r", 31},
      {"$FFFFFFFF\r", -1},
      {"$100000000\r", 1},
      {"2147483647\r", 2147483647},
      {"2147483648\r", 1},
      {"-2147483648\r", 1},
      {"0\r", 0},
  };
  for (const EntryCase& c : cases) {
    SetUp();
    Type(c.keys);
    int32_t target = 777;
    SetViewPort(160, 420, 500, 432, true);
    ReadNumber(target);
    EXPECT_EQ(target, c.value) << c.keys;
    EXPECT_EQ(Settings.LastKey, 13) << c.keys;
  }
}

TEST_F(Screen, ExtendedKeysAndControlCodesChangeOnlyTheTarget) {
  SetColor(kWhite);
  OutTextXY(50, 420, "Start(f)requenz : ");
  OutTextXY(300, 440, "Rest");
  const std::vector<uint8_t> before = Snapshot();
  PushExtendedKey(72);  // cursor up: the 0 byte and 72 go into the text
  Type("5");
  for (int code = 1; code < 32; ++code)
    if (code != 13) PushKey(static_cast<uint8_t>(code));
  PushKey(255);
  PushExtendedKey(83);
  PushKey(13);
  int32_t target = 777;
  SetViewPort(160, 420, 500, 432, true);
  ReadNumber(target);
  EXPECT_EQ(target, 1);
  EXPECT_EQ(Settings.LastKey, 13);
  EXPECT_TRUE(FullScreenViewport());
  EXPECT_EQ(GetColor(), kWhite);
  // The field is empty again and nothing outside it changed.
  EXPECT_EQ(FindInk(kBlue, 160, 420, 500, 432).count, 341 * 13);
  const std::vector<uint8_t> after = Snapshot();
  int changed_outside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if ((x < 160 || x > 500 || y < 420 || y > 432) && after[y * 640 + x] != before[y * 640 + x])
        ++changed_outside;
  EXPECT_EQ(changed_outside, 0);
}

TEST_F(Screen, ReadNumberKeepsTheFirst255Characters) {
  // 254 blanks and a 7 fill the text; the 45 nines after them are echoed but not kept.
  Type(std::string(254, ' ') + "7" + std::string(45, '9') + "\r");
  int32_t target = 0;
  SetViewPort(160, 440, 400, 450, true);
  ReadNumber(target);
  EXPECT_EQ(target, 7);
  EXPECT_EQ(Settings.LastKey, 13);
}

void QuitNow(const std::string&) {
  EscapeForGood();
}

TEST_F(Screen, QuitDuringAnEntryAbandonsIt) {
  // A close or a terminating signal after two digits: the entry ends with the value it had.
  SetShotHandler(QuitNow);
  std::string error;
  ASSERT_TRUE(SetKeyScript("12<shot quit>3<Enter>", error)) << error;
  Settings.Startfrequenz = 777;
  SetViewPort(160, 420, 500, 432, true);
  EXPECT_FALSE(ReadNumber(Settings.Startfrequenz));
  EXPECT_EQ(Settings.Startfrequenz, 777);
  EXPECT_EQ(Settings.LastKey, 27);
  EXPECT_TRUE(FullScreenViewport());
  EXPECT_EQ(FindInk(kBlue, 160, 420, 500, 432).count, 341 * 13);
  // The command that ran the entry draws nothing more.
  const std::vector<uint8_t> before = Snapshot();
  EnterStep();
  EXPECT_EQ(Settings.Schrittweite, 10000);
  EXPECT_EQ(Snapshot(), before);
}

std::vector<std::vector<uint8_t>> echoes;
void RecordEcho(const std::string&) {
  echoes.push_back(Snapshot());
}

TEST_F(Screen, EveryKeyIsEchoedInTheField) {
  echoes.clear();
  SetShotHandler(RecordEcho);
  std::string error;
  ASSERT_TRUE(
      SetKeyScript("12<shot a><Esc><shot b>" + std::string(80, '8') + "<shot c><Enter>", error))
      << error;
  int32_t target = 0;
  SetViewPort(160, 420, 500, 432, true);
  ReadNumber(target);
  ASSERT_EQ(echoes.size(), 3u);
  // The keys stand from the field's top-left corner on, in white, the small font.
  EXPECT_TRUE(ShowsText(echoes[0], 160, 420, "12", kSmallFont, kWhite));
  EXPECT_TRUE(ShowsText(echoes[1], 160, 420, "12\x1b", kSmallFont, kWhite));
  // Keys past the right edge are clipped there.
  InkBox ink{};
  {
    const std::vector<uint8_t>& f = echoes[2];
    for (int y = 400; y < 460; ++y)
      for (int x = 0; x < 640; ++x)
        if (f[y * 640 + x] == kWhite) ink.right = std::max(ink.right, x), ++ink.count;
  }
  EXPECT_EQ(ink.right, 500);
  EXPECT_EQ(target, 1);
}

TEST_F(Screen, StepEntryClearsOnlyItsField) {
  SetColor(kWhite);
  PutPixel(350, 425, kWhite);  // result area, above the step field
  PutPixel(420, 441, kWhite);  // result area, right of the step field
  PutPixel(350, 441, kWhite);  // inside the step field
  Type("25\r");
  EnterStep();
  EXPECT_EQ(Settings.Schrittweite, 25);
  EXPECT_EQ(Settings.LastKey, 13);
  EXPECT_EQ(ScreenPixel(350, 425), kWhite);
  EXPECT_EQ(ScreenPixel(420, 441), kWhite);
  EXPECT_EQ(ScreenPixel(350, 441), kBlue);
  EXPECT_TRUE(FullScreenViewport());
  const std::vector<uint8_t> frame = Snapshot();
  EXPECT_TRUE(ShowsText(frame, 160, 440, "25 Hz", kSmallFont, kWhite));
  EXPECT_TRUE(ShowsText(frame, 50, 440, "Schritt(w)eite  : ", kSmallFont, kWhite));
}

TEST_F(Screen, StepEntryTakesAnyValue) {
  const EntryCase cases[] = {{"0\r", 0}, {"-10\r", -10}, {"\r", 1}};
  for (const EntryCase& c : cases) {
    SetUp();
    Type(c.keys);
    EnterStep();
    EXPECT_EQ(Settings.Schrittweite, c.value) << c.keys;
    EXPECT_TRUE(
        ShowsText(Snapshot(), 160, 440, FormatFrequency(c.value) + " Hz", kSmallFont, kWhite))
        << c.keys;
  }
}

// ---- start-up failures ----
#ifndef _WIN32

// Runs InitScreen in a child process with the given registration faults; returns its exit
// code and what it wrote to standard output.
std::pair<int, std::string> FailingStart(int driver_code, int font_code) {
  int out[2];
  if (pipe(out) != 0) return {-1, ""};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    SetRegistrationFaults(driver_code, font_code);
    InitScreen();
    _exit(99);  // not reached
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST_F(Screen, RegistrationFailureEndsWithCodeOne) {
  const auto driver = FailingStart(kGrNotDetected, 0);
  EXPECT_EQ(driver.first, 1);
  EXPECT_EQ(driver.second, "Error registering driver: " + GraphErrorMsg(kGrNotDetected) + "\n");
  const auto font = FailingStart(0, kGrInvalidFont);
  EXPECT_EQ(font.first, 1);
  EXPECT_EQ(font.second, "Error registering font: " + GraphErrorMsg(kGrInvalidFont) + "\n");
}
#endif

}  // namespace
