// SPDX-License-Identifier: GPL-2.0-or-later
// Graphics start-up and the fixed screen: title line, menu column, grid with its labels.
#include "screen.h"

#include "../common/text.h"
#include "../control/settings.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "status_lines.h"

namespace {

// Starts the graphics mode, then paints the title, menu and grid before the two status lines. The
// grid grows up and to the right from the corner it is given and leaves colour 15 set, so the
// status text drawn next uses it.
const char* const kMenuLabels[9] = {
    "(S)tart",   "Sto(p)",   "Pl(u)s",      "(M)inus", "(B)ereich",
    "K(-)80 dB", "K(+)0 dB", "Spe(i)chern", "(Q)uitt",
};

}  // namespace

void InitScreen() {
  if (RegisterBGIdriver() < 0) {
    WriteLine("Error registering driver: " + GraphErrorMsg(GraphResult()));
    ExitProgram(1);
  }
  if (RegisterBGIfont() < 0) {
    WriteLine("Error registering font: " + GraphErrorMsg(GraphResult()));
    ExitProgram(1);
  }
  int driver = kVga;
  int mode = kVgaHi;
  InitGraph(driver, mode, "");
  SetBkColor(1);
  ClearViewPort();
  OutTextXY(50, 20, kTitle + Settings.ConfigFileName);
  SetTextStyle(kSmallFont, kHorizDir, 0);
  for (int k = 0; k <= 8; ++k) OutTextXY(460, 50 + 40 * k, kMenuLabels[k]);
  DrawGrid(GraphX0, GraphY0, Settings.Startfrequenz, Settings.Schrittweite);
  ShowStartLine();
  ShowStepLine();
}

void DrawGrid(int16_t x0, int16_t y0, int32_t f0, int32_t step) {
  SetTextStyle(kSmallFont, kHorizDir, 0);
  SetColor(7);
  for (int k = 0; k <= 8; ++k) {
    const int y = y0 - 40 * k;
    Line(x0, y, x0 + 400, y);
    OutTextXY(x0 - 25, y - 8, DecimalText(10 * k - 80));
  }
  // The frequency grows by 40 steps per line, wrapping as 32-bit arithmetic does.
  int32_t f = f0;
  // Unsigned, since signed overflow would be undefined. With 80 pixels between lines a step is 2
  // pixels wide; a step of 25000 moves each label on by 1000000.
  const uint32_t label_step = 40u * static_cast<uint32_t>(step);
  for (int k = 0; k <= 5; ++k) {
    const int x = x0 + 80 * k;
    Line(x, y0, x, y0 - 320);
    OutTextXY(x - 8, y0 + 10, FormatFrequency(f));
    f = static_cast<int32_t>(static_cast<uint32_t>(f) + label_step);
  }
  for (int k = 0; k <= 10; ++k) {
    const int x = x0 + 40 * k;
    Line(x, y0, x, y0 - 4);
  }
  SetColor(15);
}
