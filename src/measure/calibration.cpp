// SPDX-License-Identifier: GPL-2.0-or-later
// The "-" and "+" commands: level scale from ten readings at a fixed frequency.
#include "calibration.h"

#include "../common/text.h"
#include "../control/settings.h"
#include "../link/measure_exchange.h"
#include "../screen/status_lines.h"

namespace {

constexpr int kReadings = 10;

// Ten readings at the calibration frequency, summed. A failed exchange does not stop them:
// whatever it left in Level is counted like any other reading.
int32_t SumOfReadings() {
  int32_t sum = 0;
  for (int n = 0; n < kReadings; ++n) {
    MeasureLevel(CalibrationFrequency, Settings.Level, Settings.AbortFlag);
    sum += Settings.Level;
  }
  return sum;
}

}  // namespace

void CalibrateOffset() {
  ClearResultArea();
  const int32_t sum = SumOfReadings();
  Settings.Korrfaktor1 = static_cast<int16_t>(Round(sum / static_cast<double>(kReadings)));
  // Back at the spot frequency; the reading is not used.
  MeasureLevel(Settings.Startfrequenz, Settings.Level, Settings.AbortFlag);
}

void CalibrateScale() {
  ClearResultArea();
  const double average = SumOfReadings() / static_cast<double>(kReadings);
  const double difference = average - Settings.Korrfaktor1;
  // The average reading is to lie at 320 pixels, 0 dB. At or below the -80 dB reading there
  // is no such scale: it stays as it was.
  if (difference > 0) Settings.Korrfaktor2 = 320.0 / difference;
  MeasureLevel(Settings.Startfrequenz, Settings.Level, Settings.AbortFlag);
}
