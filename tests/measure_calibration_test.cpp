// SPDX-License-Identifier: GPL-2.0-or-later
// The "-" and "+" commands: ten readings at 10 MHz, the rounding of the offset, the scale and
// the cases that leave it alone, and failed exchanges among the readings.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "control/settings.h"
#include "link/measure_exchange.h"
#include "measure/calibration.h"
#include "platform/graph.h"
#include "support/machine_fixture.h"
#include "support/measure_screen.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

constexpr int32_t kSpot = 12345678;

// Answers the n-th request with answers[n]; a negative entry is silence. After the list, 99.
LineResponder Answers(std::vector<int> answers) {
  auto next = std::make_shared<size_t>(0);
  return [answers, next](uint32_t) {
    const int answer = *next < answers.size() ? answers[*next] : 99;
    ++*next;
    if (answer < 0) return std::vector<uint8_t>{};
    return std::vector<uint8_t>{static_cast<uint8_t>(answer)};
  };
}

std::vector<int> Readings(std::vector<int> ten, int last = 99) {
  ten.push_back(last);
  return ten;
}

class Calibration : public MachineFixture {
 protected:
  Calibration() { StartTestScreen(); }

  void Boot(std::vector<int> answers) {
    BootWithResponder(Answers(std::move(answers)));
    Settings.Startfrequenz = kSpot;
  }

  // Ten requests at the calibration frequency, then one at the spot frequency.
  void ExpectElevenExchanges() {
    std::vector<uint32_t> expected(10, TuningWord(CalibrationFrequency, 100000000));
    expected.push_back(TuningWord(kSpot, 100000000));
    EXPECT_EQ(TuningWordsSent(), expected);
  }
};

TEST_F(Calibration, OffsetIsTheRoundedAverage) {
  const struct {
    std::vector<int> readings;
    int16_t offset;
  } cases[] = {
      {{50, 50, 50, 50, 50, 50, 50, 50, 50, 55}, 51},  // 50.5 rounds up
      {{50, 50, 50, 50, 50, 50, 50, 50, 50, 54}, 50},  // 50.4 rounds down
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{255, 255, 255, 255, 255, 255, 255, 255, 255, 255}, 255},
  };
  for (const auto& c : cases) {
    Boot(Readings(c.readings));
    CalibrateOffset();
    EXPECT_EQ(Settings.Korrfaktor1, c.offset) << c.readings.back();
    ExpectElevenExchanges();
    EXPECT_EQ(Settings.Level, 99);  // the last reading is the one at the spot frequency
    EXPECT_EQ(Settings.AbortFlag, 0);
  }
}

TEST_F(Calibration, ScalePutsTheAverageAtZeroDbOrStaysWhenItCannot) {
  const struct {
    int readings;  // all ten alike
    int16_t offset;
    double scale;  // expected; 1.75 is the value before
  } cases[] = {
      {178, 50, 2.5},
      {50, 50, 1.75},  // no difference
      {40, 50, 1.75},  // reading below the -80 dB reading
      {0, 255, 1.75},
  };
  for (const auto& c : cases) {
    Boot(Readings(std::vector<int>(10, c.readings)));
    Settings.Korrfaktor1 = c.offset;
    Settings.Korrfaktor2 = 1.75;
    CalibrateScale();
    EXPECT_DOUBLE_EQ(Settings.Korrfaktor2, c.scale) << c.readings << " against " << c.offset;
    EXPECT_EQ(Settings.Korrfaktor1, c.offset);
    ExpectElevenExchanges();
  }
}

TEST_F(Calibration, ScaleUsesTheUnroundedAverage) {
  // Sum 501: average 50.1, a tenth above the offset.
  Boot(Readings({50, 50, 50, 50, 50, 50, 50, 50, 50, 51}));
  Settings.Korrfaktor1 = 50;
  CalibrateScale();
  EXPECT_NEAR(Settings.Korrfaktor2, 3200.0, 1e-6);
}

TEST_F(Calibration, FailedReadingIsCountedAndTheCommandCompletes) {
  // The third exchange gets no answer: Level keeps 70 and is summed again.
  Boot(Readings({60, 70, -1, 60, 60, 60, 60, 60, 60, 60}));
  CalibrateOffset();
  EXPECT_EQ(Settings.Korrfaktor1, 62);  // 620 / 10
  ExpectElevenExchanges();
  EXPECT_EQ(Settings.AbortFlag, 0);

  // Only the final exchange decides the flag the command loop sees.
  Boot(Readings(std::vector<int>(10, 178), -1));
  Settings.Korrfaktor1 = 50;
  CalibrateScale();
  EXPECT_DOUBLE_EQ(Settings.Korrfaktor2, 2.5);
  ExpectElevenExchanges();
  EXPECT_EQ(Settings.AbortFlag, 1);
}

TEST_F(Calibration, BothClearTheResultArea) {
  for (void (*command)() : {CalibrateOffset, CalibrateScale}) {
    Boot(Readings(std::vector<int>(10, 100)));
    ClearTestScreen();
    const std::vector<uint8_t> blank = Screen();
    for (int x = 300; x <= 550; x += 25) PutPixel(x, 420 + x % 23, 15);
    ASSERT_FALSE(Screen() == blank);
    command();
    EXPECT_TRUE(Screen() == blank) << FrameDifference(blank, Screen());
  }
}

}  // namespace
