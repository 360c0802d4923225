// SPDX-License-Identifier: GPL-2.0-or-later
// Measurement exchanges through the real tty path against fqm-sim on a pseudo-terminal, and
// what waiting costs: time per exchange beside its floors, process CPU against wall time.
//
// Floors at 9600 baud (one character 1.0417 ms):
//   handover: the tuning word handed over (two character times) + the 2 ms settling wait
//             = 4.08 ms, the time the program itself spends before the command goes out;
//   line:     five characters leave the UART per exchange = 5.21 ms; back to back, the next
//             exchange's tuning word waits for the command before it to leave;
//   paced:    with a device answering at line speed (fqm-sim --pace) the command must arrive
//             and the answer travel back: six character times = 6.25 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/settings.h"
#include "link/measure_exchange.h"
#include "link/serial_driver.h"
#include "platform/interrupts.h"
#include "platform/machine_control.h"
#include "platform/machine_state.h"
#include "platform/serial_machine.h"
#include "support/process.h"
#include "support/test_support.h"
#include "wakeups.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

constexpr double kCharacterMs = 10.0 / 9600 * 1000;

double Seconds(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool Boot(benchmark::State& state, const std::string& wiring) {
  ResetSerialMachine();
  ResetSettings();
  Settings.Taktfrequenz = 100000000;
  Settings.Delay = 1;
  if (const HostResult attached = AttachComPort(2, wiring); attached.failed()) {
    state.SkipWithError(HostMessage(attached).c_str());
    return false;
  }
  InstallSerialDriver();
  StartInterruptMachine();
  OpenPort(2, 9600, 8, 1, 0);
  return true;
}

void Shutdown() {
  ClosePort();
  ResetSerialMachine();
}

// 200 exchanges (one sweep pass) per iteration; with `line_log`, every byte logged there.
void RunPasses(benchmark::State& state, const std::string& wiring, double floor_ms,
               const SimProcess* sim, const std::string& line_log = "") {
  if (!Boot(state, wiring)) return;
  Machine& machine = CurrentMachine();
  if (!line_log.empty()) {
    std::string error;
    if (!machine.line_log.Open(line_log, machine.board.Now(), nullptr, error)) {
      Shutdown();
      return state.SkipWithError(error.c_str());
    }
    machine.board.LogLines(&machine.line_log);
  }
  Wakeups wakeups;
  double sim_cpu = 0;
  int64_t exchanges = 0;
  for (auto _ : state) {
    const double sim0 = sim ? ProcessCpuSeconds(sim->pid()) : 0;
    wakeups.Start();
    for (int i = 0; i < 200; ++i) {
      MeasureLevel(10000000 + i * 10000, Settings.Level, Settings.AbortFlag);
      if (Settings.AbortFlag != 0) {
        state.SkipWithError("no answer");
        break;
      }
    }
    wakeups.Stop();
    sim_cpu += sim ? ProcessCpuSeconds(sim->pid()) - sim0 : 0;
    exchanges += 200;
  }
  machine.board.LogLines(nullptr);
  Shutdown();
  if (exchanges == 0) return;
  const double wall = wakeups.wall();
  state.counters["ms_per_exchange"] = wall * 1000 / static_cast<double>(exchanges);
  state.counters["floor_ms"] = floor_ms;
  state.counters["over_floor_pct"] =
      (wall * 1000 / static_cast<double>(exchanges) / floor_ms - 1) * 100;
  state.counters["handover_floor_ms"] = 2 * kCharacterMs + 2;
  wakeups.Report(state, static_cast<double>(exchanges));
  if (sim) state.counters["sim_cpu_pct_of_wall"] = sim_cpu / wall * 100;
}

void BM_ExchangeOverPty(benchmark::State& state) {
  SimProcess sim({});
  if (sim.path().empty()) return state.SkipWithError("fqm-sim did not start");
  RunPasses(state, sim.path(), 5 * kCharacterMs, &sim);
}

// As BM_ExchangeOverPty, with --line-log writing every byte to a file.
void BM_ExchangeOverPtyLogged(benchmark::State& state) {
  SimProcess sim({});
  if (sim.path().empty()) return state.SkipWithError("fqm-sim did not start");
  TempDir dir;
  RunPasses(state, sim.path(), 5 * kCharacterMs, &sim, dir.File("line.log"));
}

// What the line log costs one exchange (the time of one iteration): six bytes logged (five
// out, one in), each a line written to the file.
void BM_LineLogPerExchange(benchmark::State& state) {
  TempDir dir;
  LineLog log;
  std::string error;
  if (!log.Open(dir.File("line.log"), 0, nullptr, error)) return state.SkipWithError(error.c_str());
  Nanos at = 0;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) log.Byte(2, LineLog::kOut, static_cast<uint8_t>(i), at += 1041667);
    log.Byte(2, LineLog::kIn, 0x78, at += 2083333);
  }
}

void BM_ExchangeOverPtyPaced(benchmark::State& state) {
  SimProcess sim({"--pace"});
  if (sim.path().empty()) return state.SkipWithError("fqm-sim did not start");
  RunPasses(state, sim.path(), 6 * kCharacterMs, &sim);
}

void BM_ExchangeInProcessSim(benchmark::State& state) {
  RunPasses(state, "sim", 6 * kCharacterMs, nullptr);
}

// A silent device: each exchange waits out ReplyTimeoutTicks in Halt.
void BM_SilentDeviceWait(benchmark::State& state) {
  SimProcess sim({"--variant", "silent"});
  if (!Boot(state, sim.path())) return;
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    const double wall0 = Seconds(CLOCK_MONOTONIC);
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
    wall += Seconds(CLOCK_MONOTONIC) - wall0;
    cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  }
  Shutdown();
  state.counters["cpu_pct_of_wall"] = cpu / wall * 100;
  state.counters["timeout_ticks"] = ReplyTimeoutTicks;
}

// The program idle: the machine ticking, the main line halted.
void BM_IdleMachine(benchmark::State& state) {
  if (!Boot(state, "sim")) return;
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    const double wall0 = Seconds(CLOCK_MONOTONIC);
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < 18; ++i) Halt();  // about a second of ticks
    wall += Seconds(CLOCK_MONOTONIC) - wall0;
    cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  }
  Shutdown();
  state.counters["cpu_pct_of_wall"] = cpu / wall * 100;
}

}  // namespace

BENCHMARK(BM_ExchangeOverPty)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ExchangeOverPtyLogged)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LineLogPerExchange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExchangeOverPtyPaced)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExchangeInProcessSim)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SilentDeviceWait)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_IdleMachine)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

BENCHMARK_MAIN();
