// SPDX-License-Identifier: GPL-2.0-or-later
// The two trace buffers, the frequency axis reset and the live sweep.
#include "sweep.h"

#include "../common/text.h"
#include "../control/settings.h"
#include "../link/measure_exchange.h"
#include "level_scale.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "running_frequency.h"

int16_t NewTrace[kTracePoints + 1];
int16_t ShownTrace[kTracePoints + 1];

namespace {

constexpr int kTraceColour = 15;
constexpr int kLabelColour = 7;

// The height a reading is stored and drawn at. Below 0 it lies on the bottom line. Above the
// range of a trace slot (only a huge Korrfaktor2 gets there) it is held at 32767, which is far
// above the screen, so the point is clipped away just as any height above y0 would be.
int16_t TraceHeight(int32_t pixels) {
  if (pixels < 0) return 0;
  if (pixels > INT16_MAX) return INT16_MAX;
  return static_cast<int16_t>(pixels);
}

int PointX(int16_t x0, int i) {
  return x0 + 2 * i - 1;
}

// Erases point i where it is drawn now and plots it at its new height.
void RedrawPoint(int16_t x0, int16_t y0, int i) {
  const int x = PointX(x0, i);
  PutPixel(x, y0 - ShownTrace[i], EraseColour(ShownTrace[i]));
  PutPixel(x, y0 - NewTrace[i], kTraceColour);
}

}  // namespace

int EraseColour(int32_t height) {
  return height % 40 == 0 ? 7 : 1;
}

void ResetRange(int16_t x0, int16_t y0, int32_t f0, int32_t step) {
  SetViewPort(x0 - 8, y0 + 10, 600, y0 + 20, true);
  ClearViewPort();
  SetViewPort(0, 0, kScreenWidth - 1, kScreenHeight - 1, true);

  SetColor(kLabelColour);
  int32_t f = f0;
  for (int k = 1; k <= 6; ++k) {
    OutTextXY(x0 + 80 * (k - 1) - 8, y0 + 10, FormatFrequency(f));
    f = FrequencyPlus(f, FrequencyTimes(step, 40));
  }
  SetColor(kTraceColour);

  for (int i = 1; i <= kTracePoints; ++i) {
    NewTrace[i] = 0;
    RedrawPoint(x0, y0, i);
    ShownTrace[i] = NewTrace[i];
  }
}

void RunSweep(int16_t x0, int16_t y0) {
  for (;;) {
    int32_t f = Settings.Startfrequenz;
    for (int i = 1; i <= kTracePoints; ++i) {
      MeasureLevel(f, Settings.Level, Settings.AbortFlag);
      if (Settings.AbortFlag != 0) return;
      NewTrace[i] = TraceHeight(LevelToPixels(Settings.Level));
      RedrawPoint(x0, y0, i);
      f = FrequencyPlus(f, Settings.Schrittweite);
      ShownTrace[i] = NewTrace[i];
    }
    // The key is left in the buffer: it is the next command.
    if (KeyPressed()) return;
    if (Settings.AbortFlag != 0) return;
  }
}

void ResetTraces() {
  for (int i = 0; i <= kTracePoints; ++i) {
    NewTrace[i] = 0;
    ShownTrace[i] = 0;
  }
}
