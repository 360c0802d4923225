// SPDX-License-Identifier: GPL-2.0-or-later
// The P command: maximum of the shown trace and its 6 dB bandwidth.
#include "peak.h"

#include "../common/text.h"
#include "../control/settings.h"
#include "level_scale.h"
#include "platform/graph.h"
#include "running_frequency.h"
#include "sweep.h"

namespace {

constexpr int kSixDbDown = 24;  // pixels: 6 dB at 4 pixels per dB

}  // namespace

void ShowPeak() {
  SetViewPort(300, 420, 500, 432, true);
  ClearViewPort();
  SetViewPort(0, 0, kScreenWidth - 1, kScreenHeight - 1, true);

  // The first of several equal maxima wins. A trace with no point above the bottom line has
  // no maximum; it is shown as its first point, at the start frequency and -80 dB.
  int16_t best = 0;
  int best_index = 0;
  int32_t best_frequency = Settings.Startfrequenz;
  int32_t f = Settings.Startfrequenz;
  for (int i = 1; i <= kTracePoints; ++i) {
    if (ShownTrace[i] > best) {
      best = ShownTrace[i];
      best_index = i;
      best_frequency = f;
    }
    f = FrequencyPlus(f, Settings.Schrittweite);
  }

  OutTextXY(
      300, 420,
      "Max: " + FormatFrequency(best_frequency) + " Hz, " + DecimalText(PixelsToDb(best)) + " dB");
  // A flat trace has no 6 dB points: no bandwidth line.
  if (best_index == 0) return;

  const int32_t down = best - kSixDbDown;
  int lower = best_index;
  int32_t lower_frequency = best_frequency;
  do {
    --lower;
    lower_frequency = FrequencyMinus(lower_frequency, Settings.Schrittweite);
  } while (lower > 1 && ShownTrace[lower] > down);

  int upper = best_index;
  int32_t upper_frequency = best_frequency;
  do {
    ++upper;
    upper_frequency = FrequencyPlus(upper_frequency, Settings.Schrittweite);
  } while (upper < kTracePoints && ShownTrace[upper] > down);

  if (lower <= 1 && upper >= kTracePoints) return;

  OutTextXY(300, 430,
            "B6 : (" + FormatFrequency(lower_frequency) + ", " + FormatFrequency(upper_frequency) +
                ", " + FormatFrequency(FrequencyMinus(upper_frequency, lower_frequency)) + ") Hz");
}
