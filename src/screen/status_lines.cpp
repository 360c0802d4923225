// SPDX-License-Identifier: GPL-2.0-or-later
// The start and step lines under the grid, the result area beside the start line, and the
// keyboard entry of a whole number.
#include "status_lines.h"

#include <string>

#include "../common/text.h"
#include "../control/configuration.h"
#include "../control/settings.h"
#include "../link/measure_exchange.h"
#include "../measure/level_scale.h"
#include "platform/crt.h"
#include "platform/graph.h"

namespace {

constexpr int kEntryLength = 255;

void FullScreen() {
  SetViewPort(0, 0, kScreenWidth - 1, kScreenHeight - 1, true);
}

}  // namespace

void ClearResultArea() {
  SetViewPort(300, 420, 550, 442, true);
  ClearViewPort();
  FullScreen();
}

void ShowStartLine() {
  ClearResultArea();
  SetViewPort(160, 420, 500, 432, true);
  ClearViewPort();
  FullScreen();
  OutTextXY(50, 420, "Start(f)requenz : ");
  OutTextXY(160, 420, FormatFrequency(Settings.Startfrequenz) + " Hz");
  MeasureLevel(Settings.Startfrequenz, Settings.Level, Settings.AbortFlag);
  OutTextXY(300, 420, "Wert : ");
  OutTextXY(350, 420, DecimalText(LevelToDb(Settings.Level)) + " dB");
}

void ShowStepLine() {
  OutTextXY(50, 440, "Schritt(w)eite  : ");
  OutTextXY(160, 440, FormatFrequency(Settings.Schrittweite) + " Hz");
}

bool ReadNumber(int32_t& target) {
  ClearViewPort();
  char text[kEntryLength];
  int length = 0;
  do {
    Settings.LastKey = ReadKey();
    if (QuitRequested()) {
      // The machine is going down (window closed, a terminating signal): the entry is
      // abandoned, the target keeps its value and the Escape ends the command loop.
      ClearViewPort();
      FullScreen();
      Settings.LastKey = 27;
      return false;
    }
    // Every key is echoed, Enter included, before it is looked at.
    OutText(std::string(1, static_cast<char>(Settings.LastKey)));
    if (Settings.LastKey != 13 && length < kEntryLength) {
      text[length++] = static_cast<char>(Settings.LastKey);
    }
  } while (Settings.LastKey != 13);
  ClearViewPort();
  int32_t value = 0;
  if (ParseNumber(std::string(text, length), value)) {
    target = value;
  } else {
    target = 1;
  }
  FullScreen();
  return true;
}

void EnterStartFrequency() {
  ClearResultArea();
  SetViewPort(160, 420, 500, 432, true);
  if (!ReadNumber(Settings.Startfrequenz)) return;
  ShowStartLine();
}

void EnterStep() {
  SetViewPort(160, 440, 400, 450, true);
  if (!ReadNumber(Settings.Schrittweite)) return;
  ShowStepLine();
}
