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
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/machine_control.h"
#include "platform/serial_machine.h"
#include "support/process.h"

namespace {

constexpr double kCharacterMs = 10.0 / 9600 * 1000;
constexpr double kSettlingMs = 2;

double Seconds(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SweepPasses(benchmark::State& state, const std::vector<std::string>& sim_args, double floor_ms,
                 double line_floor_ms) {
  SimProcess sim(sim_args);
  if (sim.path().empty()) return state.SkipWithError("fqm-sim did not start");
  ResetSerialMachine();
  ResetSettings();
  SetDefaultSettings();
  std::string error;
  if (!AttachComPort(2, sim.path(), error)) return state.SkipWithError(error.c_str());
  InstallSerialDriver();
  StartInterruptMachine();
  OpenPort(2, 9600, 8, 1, 0);
  ResetGraphics();
  int driver = kVga, mode = kVgaHi;
  InitGraph(driver, mode, "");
  ResetKeyboard();
  ResetTraces();

  double wall = 0, cpu = 0;
  int passes = 0;
  for (auto _ : state) {
    // A key waiting from the start ends the sweep after its first whole pass.
    PushKey('p');
    const double wall0 = Seconds(CLOCK_MONOTONIC);
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    RunSweep(GraphX0, GraphY0);
    wall += Seconds(CLOCK_MONOTONIC) - wall0;
    cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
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
  const double pass_ms = wall * 1000 / passes;
  state.counters["pass_ms"] = pass_ms;
  state.counters["floor_ms"] = floor_ms;
  state.counters["over_floor_pct"] = (pass_ms / floor_ms - 1) * 100;
  state.counters["line_floor_ms"] = line_floor_ms;
  state.counters["over_line_floor_pct"] = (pass_ms / line_floor_ms - 1) * 100;
  state.counters["cpu_ms_per_pass"] = cpu * 1000 / passes;
  state.counters["cpu_pct_of_wall"] = cpu / wall * 100;
}

void BM_SweepPassOverPty(benchmark::State& state) {
  SweepPasses(state, {}, kTracePoints * (2 * kCharacterMs + kSettlingMs),
              kTracePoints * 5 * kCharacterMs);
}

void BM_SweepPassOverPtyPaced(benchmark::State& state) {
  SweepPasses(state, {"--pace"}, kTracePoints * 6 * kCharacterMs, kTracePoints * 6 * kCharacterMs);
}

}  // namespace

BENCHMARK(BM_SweepPassOverPty)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SweepPassOverPtyPaced)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
