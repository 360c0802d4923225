// SPDX-License-Identifier: GPL-2.0-or-later
// One sweep pass (RunSweep: 200 exchanges, each point erased and plotted live) through the real
// tty path against fqm-sim on a pseudo-terminal, beside its floor, and the CPU it costs.
//
// Floors at 9600 baud (one character 1.0417 ms) and the default Delay (settling wait 2 ms):
//   unpaced: fqm-sim answers as soon as the command arrives; per point the tuning word is
//            handed over (two character times) and the settling wait passes before the
//            command goes out: 200 x 4.083 ms = 817 ms;
//   line:    what the emulated UART allows without pacing: all five bytes of a request leave
//            the transmitter one character time each, and the settling wait overlaps only
//            part of the tuning word: 200 x 5.21 ms = 1042 ms;
//   paced:   fqm-sim at real 9600-baud timing: six character times per point (the command
//            and the answer on the line after the four tuning-word bytes): 200 x 6.25 ms
//            = 1.25 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "control/settings.h"
#include "link/serial_driver.h"
#include "measure/sweep.h"
#include "platform/bios/keyboard.h"
#include "platform/graph.h"
#include "platform/machine_control.h"
#include "platform/serial_machine.h"
#include "support/process.h"
#include "wakeups.h"

namespace {

constexpr double kCharacterMs = 10.0 / 9600 * 1000;
constexpr double kSettlingMs = 2;

void SweepPasses(benchmark::State& state, const std::string& wiring, double floor_ms,
                 double line_floor_ms) {
  ResetSerialMachine();
  ResetSettings();
  SetDefaultSettings();
  std::string error;
  if (!AttachComPort(2, wiring, error)) return state.SkipWithError(error.c_str());
  InstallSerialDriver();
  StartInterruptMachine();
  OpenPort(2, 9600, 8, 1, 0);
  ResetGraphics();
  int driver = kVga, mode = kVgaHi;
  InitGraph(driver, mode, "");
  ResetKeyboard();
  ResetTraces();

  Wakeups wakeups;
  int passes = 0;
  for (auto _ : state) {
    // A key waiting from the start ends the sweep after its first whole pass.
    PushKey('p');
    wakeups.Start();
    RunSweep(GraphX0, GraphY0);
    wakeups.Stop();
    ResetKeyboard();
    if (Settings.AbortFlag != 0) {
      state.SkipWithError("the device did not answer");
      break;
    }
    ++passes;
  }
  ClosePort();
  ResetSerialMachine();
  ResetGraphics();
  if (passes == 0) return;
  const double wall = wakeups.wall(), cpu = wakeups.cpu();
  const double pass_ms = wall * 1000 / passes;
  state.counters["pass_ms"] = pass_ms;
  state.counters["floor_ms"] = floor_ms;
  state.counters["over_floor_pct"] = (pass_ms / floor_ms - 1) * 100;
  state.counters["line_floor_ms"] = line_floor_ms;
  state.counters["over_line_floor_pct"] = (pass_ms / line_floor_ms - 1) * 100;
  state.counters["cpu_ms_per_pass"] = cpu * 1000 / passes;
  wakeups.Report(state, static_cast<double>(passes) * kTracePoints);
}

void BM_SweepPassOverPty(benchmark::State& state) {
  SimProcess sim({});
  if (sim.path().empty()) return state.SkipWithError("fqm-sim did not start");
  SweepPasses(state, sim.path(), kTracePoints * (2 * kCharacterMs + kSettlingMs),
              kTracePoints * 5 * kCharacterMs);
}

void BM_SweepPassOverPtyPaced(benchmark::State& state) {
  SimProcess sim({"--pace"});
  if (sim.path().empty()) return state.SkipWithError("fqm-sim did not start");
  SweepPasses(state, sim.path(), kTracePoints * 6 * kCharacterMs, kTracePoints * 6 * kCharacterMs);
}

// The built-in simulated tester, headless: the answer one character time after the command
// left, so six character times per point.
void BM_SweepPassInProcessSim(benchmark::State& state) {
  SweepPasses(state, "sim", kTracePoints * 6 * kCharacterMs, kTracePoints * 6 * kCharacterMs);
}

}  // namespace

BENCHMARK(BM_SweepPassOverPty)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SweepPassOverPtyPaced)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SweepPassInProcessSim)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

BENCHMARK_MAIN();
