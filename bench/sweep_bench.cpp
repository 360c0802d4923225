// SPDX-License-Identifier: GPL-2.0-or-later
// One sweep pass (RunSweep: 200 exchanges, each point erased and plotted live) through the real
// tty path against fqm-sim on a pseudo-terminal, through the network lines (fqm-sim behind
// ser2net, raw and RFC 2217, and fqm-sim on a TCP port itself), beside its floor, and the CPU it
// costs, the far end's processes included (peer_cpu_pct_of_core).
//
// Floors at 9600 baud (one character 1.0417 ms) and the default Delay (settling wait 2 ms):
//   unpaced: fqm-sim answers as soon as the command arrives; per point the tuning word is
//            handed over (two character times) and the settling wait passes before the
//            command goes out: 200 x 4.083 ms = 817 ms;
//   line:    what the emulated UART allows without pacing: all five bytes of a request leave
//            the transmitter one character time each, and the settling wait overlaps only
//            part of the tuning word: 200 x 5.21 ms = 1042 ms;
//            A network line hands each byte over at once, as a tty does, so its floor is the
//            same line floor;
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
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/machine_control.h"
#include "platform/machine_state.h"
#include "platform/serial_machine.h"
#include "support/network_peers.h"
#include "support/process.h"
#include "wakeups.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

constexpr double kCharacterMs = 10.0 / 9600 * 1000;
constexpr double kSettlingMs = 2;

// `peers`: the processes at the far end, whose CPU is reported beside the program's.
void SweepPasses(benchmark::State& state, const std::string& wiring, double floor_ms,
                 double line_floor_ms, const std::vector<int>& peers = {}) {
  auto peer_cpu = [&peers] {
    double seconds = 0;
    for (int pid : peers) seconds += ProcessCpuSeconds(pid);
    return seconds;
  };
  ScopedMachine machine;
  ResetSerialMachine();
  ResetSettings();
  SetDefaultSettings();
  if (const HostResult attached = AttachComPort(2, wiring); attached.failed())
    return state.SkipWithError(HostMessage(attached).c_str());
  InstallSerialDriver();
  StartInterruptMachine();
  OpenPort(2, 9600, 8, 1, 0);
  int driver = kVga, mode = kVgaHi;
  InitGraph(driver, mode, "");
  ResetTraces();

  Wakeups wakeups;
  int passes = 0;
  const double peer_cpu_before = peer_cpu();
  for (auto _ : state) {
    // A key waiting from the start ends the sweep after its first whole pass.
    PushKey('p');
    wakeups.Start();
    RunSweep(GraphX0, GraphY0);
    wakeups.Stop();
    while (KeyPressed()) ReadKey();
    if (Settings.AbortFlag != 0) {
      state.SkipWithError("the device did not answer");
      break;
    }
    ++passes;
  }
  const double peer_cpu_used = peer_cpu() - peer_cpu_before;
  ClosePort();
  ResetSerialMachine();
  if (passes == 0) return;
  const double wall = wakeups.wall(), cpu = wakeups.cpu();
  if (!peers.empty()) state.counters["peer_cpu_pct_of_core"] = peer_cpu_used / wall * 100;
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

// fqm-sim on a pseudo-terminal behind Debian's serial server, which fqm reaches over loopback.
void SweepThroughSer2net(benchmark::State& state, Ser2net::Mode mode) {
  SimProcess sim({});
  if (sim.path().empty()) return state.SkipWithError("fqm-sim did not start");
  Ser2net server(sim.path(), mode);
  if (!server.available()) return state.SkipWithError(server.why_not().c_str());
  SweepPasses(state, server.address(), kTracePoints * 5 * kCharacterMs,
              kTracePoints * 5 * kCharacterMs, {server.pid(), sim.pid()});
}

void BM_SweepPassThroughSer2netRaw(benchmark::State& state) {
  SweepThroughSer2net(state, Ser2net::Mode::kRaw);
}

void BM_SweepPassThroughSer2netRfc2217(benchmark::State& state) {
  SweepThroughSer2net(state, Ser2net::Mode::kRfc2217);
}

// fqm-sim serving on a TCP port of its own.
void BM_SweepPassOverTcpSim(benchmark::State& state) {
  std::vector<std::string> args = {"--tcp", "0"};
  if (state.range(0) != 0) args.push_back("--rfc2217");
  SimProcess sim(args);
  if (sim.path().empty()) return state.SkipWithError("fqm-sim did not start");
  SweepPasses(state, sim.path(), kTracePoints * 5 * kCharacterMs, kTracePoints * 5 * kCharacterMs,
              {sim.pid()});
}

}  // namespace

BENCHMARK(BM_SweepPassThroughSer2netRaw)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_SweepPassThroughSer2netRfc2217)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_SweepPassOverTcpSim)
    ->ArgName("rfc2217")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_SweepPassOverPty)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SweepPassOverPtyPaced)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SweepPassInProcessSim)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

BENCHMARK_MAIN();
