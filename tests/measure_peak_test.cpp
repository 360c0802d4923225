// SPDX-License-Identifier: GPL-2.0-or-later
// The P command: the maximum line and the 6 dB bandwidth line for the shapes of trace that
// matter. The texts are checked by drawing the expected ones on a cleared screen and
// comparing the whole framebuffer.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "control/settings.h"
#include "measure/peak.h"
#include "measure/sweep.h"
#include "platform/machine_state.h"
#include "support/measure_screen.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// One readout case: sweep settings, trace heights and the lines ShowPeak must draw for them. Point
// i lies at start + (i - 1) * step.
struct PeakCase {
  const char* name;
  int32_t start;
  int32_t step;
  // Runs in the test body, after SetUp has reset the traces, so a case sets just the points that
  // matter and the rest count as height 0.
  std::function<void()> trace;  // fills ShownTrace
  const char* max_line;
  const char* band_line;  // nullptr: no bandwidth line
};

// GoogleTest finds this by argument type and prints the case name in its messages instead of the
// struct's raw bytes.
void PrintTo(const PeakCase& c, std::ostream* out) {
  *out << c.name;
}

void Heights(int from, int to, int16_t height) {
  for (int i = from; i <= to; ++i) ShownTrace[i] = height;
}

// Four pixels make one dB and height 0 is -80 dB, so height 100 reads 100 / 4 - 80 = -55 dB, and 6
// dB are 24 pixels. In the first case the maximum is point 100, at 10.000.000 + 99 * 10.000 =
// 10.990.000 Hz; the edges are points 99 and 111, just outside the plateau, 120.000 Hz apart. In
// the last case 2147990000 exceeds the signed range and wraps to -2146977296, yet the edges still
// differ by 120.000.
const PeakCase kCases[] = {
    {"FilterOfElevenPoints", 10000000, 10000, [] { Heights(100, 110, 100); },
     "Max: 10.990.000 Hz, -55 dB", "B6 : (10.980.000, 11.100.000, 120.000) Hz"},
    {"FirstOfTwoEqualMaximaWins", 10000000, 10000,
     [] {
       ShownTrace[30] = 200;
       ShownTrace[90] = 200;
     },
     "Max: 10.290.000 Hz, -30 dB", "B6 : (10.280.000, 10.300.000, 20.000) Hz"},
    {"PlateauIsCrossedAndExactlySixDbEndsAWalk", 10000000, 10000,
     [] {
       ShownTrace[49] = 290;
       Heights(50, 60, 300);
       ShownTrace[61] = 277;  // 23 pixels down: still inside
       ShownTrace[62] = 276;  // 24 pixels down: the edge
     },
     "Max: 10.490.000 Hz, -5 dB", "B6 : (10.470.000, 10.610.000, 140.000) Hz"},
    {"ExactlySixDbEndsTheWalkBelowTheMaximumToo", 10000000, 10000,
     [] {
       ShownTrace[48] = 276;  // 24 pixels down: the edge
       ShownTrace[49] = 277;  // 23 pixels down: still inside
       Heights(50, 60, 300);
       ShownTrace[61] = 276;
     },
     "Max: 10.490.000 Hz, -5 dB", "B6 : (10.470.000, 10.600.000, 130.000) Hz"},
    {"MaximumAtPointOne", 10000000, 10000, [] { ShownTrace[1] = 100; },
     "Max: 10.000.000 Hz, -55 dB", "B6 : (9.990.000, 10.010.000, 20.000) Hz"},
    {"MaximumAtPointOneWithoutUpperEdge", 10000000, 10000,
     [] {
       Heights(1, 200, 90);
       // The rest stands 10 pixels lower, short of the 24 an edge needs, so the upward walk finds
       // none and the bandwidth line is left out.
       ShownTrace[1] = 100;
     },
     "Max: 10.000.000 Hz, -55 dB", nullptr},
    {"MaximumAtPointTwoHundred", 10000000, 10000, [] { ShownTrace[200] = 100; },
     "Max: 11.990.000 Hz, -55 dB", "B6 : (11.980.000, 12.000.000, 20.000) Hz"},
    {"MaximumAtPointTwoHundredWithoutLowerEdge", 10000000, 10000,
     [] {
       Heights(1, 200, 90);
       ShownTrace[200] = 100;
     },
     "Max: 11.990.000 Hz, -55 dB", nullptr},
    {"WalksReachingBothEndsDrawNoBandwidth", 10000000, 10000,
     [] { Heights(2, 199, 100); },  // points 1 and 200 are themselves 6 dB down
     "Max: 10.010.000 Hz, -55 dB", nullptr},
    {"MaximumBelowSixDb", 10000000, 10000, [] { ShownTrace[100] = 20; },
     "Max: 10.990.000 Hz, -75 dB", nullptr},
    {"FlatTraceShowsTheStartAtMinusEighty", 10000000, 10000, [] {}, "Max: 10.000.000 Hz, -80 dB",
     nullptr},
    {"FrequencyWrapsPastTheTopOfThirtyTwoBits", 2147000000, 10000, [] { Heights(100, 110, 100); },
     "Max: -2146.977.296 Hz, -55 dB", "B6 : (-2146.987.296, -2146.867.296, 120.000) Hz"},
};

class PeakReadoutScreen : public testing::Test {
 protected:
  ScopedMachine machine_;
  void SetUp() override {
    ResetSettings();
    ResetTraces();
    StartTestScreen();
  }
  // ShownTrace is global: heights left here would leak into later tests.
  void TearDown() override { ResetTraces(); }
};

// Kept apart from PeakReadoutScreen so that plain TEST_F cases can use the same set-up without a
// parameter.
class PeakReadout : public PeakReadoutScreen, public testing::WithParamInterface<PeakCase> {};

TEST_P(PeakReadout, ShowsTheExpectedLines) {
  const PeakCase& c = GetParam();
  std::vector<PlacedText> texts = {{300, 420, c.max_line}};
  if (c.band_line != nullptr) texts.push_back({300, 430, c.band_line});
  const std::vector<uint8_t> expected = ScreenWithTexts(texts);
  // An empty expected picture would also match a readout that draws nothing.
  ASSERT_NE(expected, Screen()) << "the texts draw nothing";

  Settings.Startfrequenz = c.start;
  Settings.Schrittweite = c.step;
  c.trace();
  ShowPeak();
  // Comparing the whole frame also catches a bandwidth line drawn where the case expects none.
  EXPECT_TRUE(Screen() == expected) << FrameDifference(expected, Screen());
}

TEST_F(PeakReadoutScreen, ClearsTheOldMaximumLine) {
  Settings.Startfrequenz = 10000000;
  Settings.Schrittweite = 10000;
  ShownTrace[7] = 20;  // only a maximum line, which lies inside the cleared rectangle
  ShowPeak();
  ShownTrace[7] = 0;
  ShownTrace[3] = 100;
  ShowPeak();
  // Taken before the expected picture is built, because ScreenWithTexts draws on the same screen.
  const std::vector<uint8_t> shown = Screen();
  const std::vector<uint8_t> expected =
      ScreenWithTexts({{300, 420, "Max: 10.020.000 Hz, -55 dB"},
                       {300, 430, "B6 : (10.010.000, 10.030.000, 20.000) Hz"}});
  EXPECT_TRUE(shown == expected) << FrameDifference(expected, shown);
}

INSTANTIATE_TEST_SUITE_P(Traces, PeakReadout, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PeakCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs each name to be unique, which binds the names in kCases.
                           return std::string(info.param.name);
                         });

}  // namespace
