// SPDX-License-Identifier: GPL-2.0-or-later
// The command loop's own behaviour that a user hears and sees at the end: a refused command
// beeps (600 Hz for 200 ms) and changes nothing, and the exit closes the port before it writes
// the settings, so that a settings file that cannot be written ends the run with the line
// already given back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "control/program.h"
#include "control/settings.h"
#include "link/serial_driver.h"
#include "platform/bios/keyboard.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/host/desktop/speaker.h"
#include "platform/interrupts.h"
#include "platform/machine_control.h"
#include "platform/ports.h"
#include "support/machine_fixture.h"
#include "support/measure_screen.h"
#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

struct Tone {
  unsigned hz;
  int64_t at_ns;  // machine time
};

class Commands : public MachineFixture {
 protected:
  Commands() {
    StartTestScreen();
    ListenToSpeaker([this](unsigned hz) { tones_.push_back({hz, MachineTimeNs()}); });
  }

  std::vector<Tone> tones_;
};

TEST_F(Commands, RefusedCommandsBeepAtSixHundredHertzForTwoHundredMilliseconds) {
  const struct {
    const char* what;
    int32_t start, end, step;
    uint8_t key;
    bool refused;
    int32_t start_after;
  } cases[] = {
      {"U at the end frequency", 35000000, 35000000, 10000, 'U', true, 35000000},
      {"U a step below it", 34990000, 35000000, 10000, 'U', false, 35000000},
      {"M at the lowest step", 10000, 35000000, 10000, 'M', true, 10000},
      {"M a step above it", 20000, 35000000, 10000, 'M', false, 10000},
      {"S with one Hz too few for 200 points", 10000000, 11999999, 10000, 'S', true, 10000000},
      {"S with just room for them", 10000000, 12000000, 10000, 'S', false, 10000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Real time: the beep's length is the time the machine's clock saw pass.
    BootWithResponder(ConstantLevel(100), MachineClock::kReal);
    Settings.Startfrequenz = c.start;
    Settings.Endfrequenz = c.end;
    Settings.Schrittweite = c.step;
    // A sweep that runs stops after its first pass.
    PushKey('p');
    tones_.clear();
    Settings.LastKey = c.key;
    RunCommand();
    EXPECT_EQ(Settings.Startfrequenz, c.start_after);
    // U and M measure for the start line; a sweep that runs measures its 200 points.
    EXPECT_EQ(TuningWordsSent().size(), c.key == 'S' ? (c.refused ? 0u : 200u) : 1u);
    while (KeyPressed()) ReadKey();
    if (!c.refused) {
      EXPECT_TRUE(tones_.empty());
      continue;
    }
    ASSERT_EQ(tones_.size(), 2u);
    EXPECT_EQ(tones_[0].hz, 600u);
    EXPECT_EQ(tones_[1].hz, 0u);
    EXPECT_GE(tones_[1].at_ns - tones_[0].at_ns, 200000000);
  }
}

// What the exit hooks find of the port when the failed write ends the run.
void ReportPort() {
  std::fprintf(stderr, "MCR %02X, IRQ 3 %s, vectors %s\n", inportb(0x2FC),
               (inportb(0x21) & 0x08) != 0 ? "masked" : "open",
               GetIntVec(0x0B) != ReceiveHandler && GetIntVec(0x1C) != TickHandler &&
                       GetIntVec(0x14) != SerialServiceHandler
                   ? "given back"
                   : "still ours");
}

TEST_F(Commands, SettingsThatCannotBeWrittenAtExitFailAfterThePortIsClosed) {
  BootWithResponder(ConstantLevel(100));
  TempDir dir;
  // A folder where the settings file should be: refused at once.
  std::filesystem::create_directory(dir.File("fqm.cfg"));
  Settings.ConfigFileName = dir.File("fqm.cfg");
  EXPECT_EXIT(
      {
        AtProgramExit(ReportPort);
        ExitSequence();
      },
      // The report's line, then the port's ('.' does not pass a line's end on every host).
      testing::ExitedWithCode(5), "Runtime error 5.*\nMCR 00, IRQ 3 masked, vectors given back");
}

}  // namespace
