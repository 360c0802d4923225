// SPDX-License-Identifier: GPL-2.0-or-later
// The main line: start-up in its fixed order, one command per key, the orderly exit.
#include "program.h"

#include "../link/serial_driver.h"
#include "../measure/calibration.h"
#include "../measure/export.h"
#include "../measure/peak.h"
#include "../measure/sweep.h"
#include "../screen/screen.h"
#include "../screen/status_lines.h"
#include "configuration.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "settings.h"

namespace {

uint8_t UpperCase(uint8_t key) {
  return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

// Frequencies are compared in 64 bits: a step that would leave the 32-bit range is refused
// like one past the limits.
bool Fits32(int64_t value) {
  return value >= INT32_MIN && value <= INT32_MAX;
}

void Sweep() {
  // The sum is taken in 64 bits so it cannot wrap. With the default settings it is 10000000 + 200
  // * 10000 = 12000000, under the 35000000 limit, so the sweep runs.
  const int64_t last = int64_t{Settings.Startfrequenz} + int64_t{200} * Settings.Schrittweite;
  if (last > Settings.Endfrequenz) {
    Beep();
    return;
  }
  ClearResultArea();
  // Zeroes both traces and relabels the axis for the current start and step, so RunSweep erases
  // each point where it is really drawn.
  ResetRange(GraphX0, GraphY0, Settings.Startfrequenz, Settings.Schrittweite);
  RunSweep(GraphX0, GraphY0);
}

}  // namespace

void Beep() {
  Sound(600);
  Delay(200);
  NoSound();
}

void StepUp() {
  const int64_t next = int64_t{Settings.Startfrequenz} + Settings.Schrittweite;
  // A negative step moves the frequency down and passes the limit test; Fits32 then guards the
  // narrowing below.
  if (next > Settings.Endfrequenz || !Fits32(next)) {
    Beep();
  } else {
    Settings.Startfrequenz = static_cast<int32_t>(next);
  }
  ShowStartLine();
}

void StepDown() {
  const int64_t next = int64_t{Settings.Startfrequenz} - Settings.Schrittweite;
  // Zero is refused too: at 10000 Hz with a step of 10000 the frequency stays and the beep sounds.
  if (next <= 0 || !Fits32(next)) {
    Beep();
  } else {
    Settings.Startfrequenz = static_cast<int32_t>(next);
  }
  ShowStartLine();
}

void RunCommand() {
  switch (UpperCase(Settings.LastKey)) {
    case 'F':
      EnterStartFrequency();
      break;
    case 'W':
      EnterStep();
      break;
    case 'U':
      StepUp();
      break;
    case 'M':
      StepDown();
      break;
    case '-':
      CalibrateOffset();
      break;
    case '+':
      CalibrateScale();
      break;
    case 0:
      // An extended key: its second byte is looked at here only.
      Settings.LastKey = ReadKey();
      if (Settings.LastKey == 72) {
        StepUp();
      } else if (Settings.LastKey == 80) {
        StepDown();
      }
      break;
    case 'S':
      Sweep();
      break;
    case 'P':
      ShowPeak();
      break;
    case 'B':
      ClearResultArea();
      ResetRange(GraphX0, GraphY0, Settings.Startfrequenz, Settings.Schrittweite);
      break;
    case 'Q':
      // Stored as Escape so that the end test in CommandLoop stops on it.
      Settings.LastKey = 27;
      break;
    case 'I':
      SaveTrace();
      break;
    default:
      break;
  }
}

void CommandLoop() {
  do {
    Settings.LastKey = ReadKey();
    // MeasureLevel clears AbortFlag on entry, so the last exchange of a command decides whether
    // the loop ends.
    RunCommand();
  } while (Settings.LastKey != 27 && Settings.AbortFlag != 1);
}

void ExitSequence() {
  CloseGraph();
  ClrScr();
  if (Settings.AbortFlag != 0) {
    for (int i = 0; i < 4; ++i) WriteLine();
    WriteText(kAbortText);
  }
  ClosePort();
  // Reached after an abort as well, so calibration results are written either way.
  SaveConfiguration();
  ExitProgram(0);
}

void ProgramMain() {
  // Must precede OpenPort: it allocates the ring that ReceiveHandler fills and clears the saved
  // vector that OpenPort tests.
  InstallSerialDriver();
  LoadConfiguration();
  Settings.DataFileCounter = 1;
  // Needs the loaded Comport; a low byte of 1 selects COM1, any other value COM2.
  OpenPort(static_cast<uint8_t>(Settings.Comport & 0xFF), 9600, 8, 1, 0);
  InitScreen();
  CommandLoop();
  ExitSequence();
}
