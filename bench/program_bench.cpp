// SPDX-License-Identifier: GPL-2.0-or-later
// The whole program as a user runs it: start-up time, peak memory, and the CPU it uses while
// idle and while sweeping. Figures are reported as counters beside their goals.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/test_support.h"

namespace {

const std::string kFqm = FQM_BINARY;

double Seconds(const timeval& t) {
  return t.tv_sec + t.tv_usec / 1e6;
}

// fqm --headless --keys q: start-up to the first drawn screen, then the exit.
void BM_StartAndQuit(benchmark::State& state) {
  TempDir dir;
  long max_rss_kib = 0;
  for (auto _ : state) {
    RunOptions options;
    options.cwd = dir.path();
    const RunResult run = RunProgram(kFqm, {"--headless", "--keys", "q"}, options);
    if (run.exit_code != 0) state.SkipWithError(("fqm failed: " + run.err).c_str());
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    max_rss_kib = std::max(max_rss_kib, usage.ru_maxrss);
  }
  state.counters["peak_rss_MiB"] = max_rss_kib / 1024.0;
  state.counters["goal_rss_MiB"] = 64;
}
BENCHMARK(BM_StartAndQuit)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// Sweep passes against the built-in simulated tester: CPU per pass as a share of its wall time.
void BM_HeadlessSweepCpu(benchmark::State& state) {
  TempDir dir;
  const int passes = 5;
  std::string keys = "S";
  for (int i = 0; i < passes - 1; ++i) keys += "<pass>";
  keys += "q";
  for (auto _ : state) {
    rusage before, after;
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    RunOptions options;
    options.cwd = dir.path();
    const RunResult run = RunProgram(kFqm, {"--headless", "--keys", keys}, options);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_CHILDREN, &after);
    if (run.exit_code != 0) state.SkipWithError(("fqm failed: " + run.err).c_str());
    const double cpu = Seconds(after.ru_utime) - Seconds(before.ru_utime) +
                       Seconds(after.ru_stime) - Seconds(before.ru_stime);
    state.counters["seconds_per_pass"] = wall / passes;
    state.counters["cpu_share_pct"] = 100.0 * cpu / wall;
    state.counters["goal_cpu_pct"] = 5;
  }
}
BENCHMARK(BM_HeadlessSweepCpu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The program in a window (under the display in DISPLAY), idle at its first key, then sweeping.
void BM_WindowCpu(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY: run under Xvfb (tools/bench.sh does)");
    return;
  }
  TempDir dir;
  for (auto _ : state) {
    const bool sweeping = state.range(0) == 1;
    double cpu = 0, wall = 0;
    RunOptions options;
    options.cwd = dir.path();
    options.timeout_seconds = 30;
    options.while_running = [&](int pid) {
      std::this_thread::sleep_for(std::chrono::seconds(1));  // start-up
      const double cpu0 = ProcessCpuSeconds(pid);
      const auto t0 = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(5));
      cpu = ProcessCpuSeconds(pid) - cpu0;
      wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      kill(pid, SIGTERM);
    };
    RunProgram(kFqm,
               sweeping ? std::vector<std::string>{"--keys", "S"} : std::vector<std::string>{},
               options);
    state.counters["cpu_share_pct"] = 100.0 * cpu / wall;
    state.counters["goal_cpu_pct"] = sweeping ? 5 : 1;
  }
}
BENCHMARK(BM_WindowCpu)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
