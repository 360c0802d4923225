// SPDX-License-Identifier: GPL-2.0-or-later
// The graphics and the window: the cost of one PutPixel, of presenting a changed frame, the
// CPU an idle window uses while the program waits for a key, and start-up to the first
// presented frame. The window figures need a display (tools/bench.sh starts Xvfb).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/graph.h"
#include "platform/host/desktop/window.h"
#include "platform/machine_state.h"
#include "platform/video/framebuffer.h"
#include "support/process.h"
#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

bool HaveDisplay() {
  return std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != 0;
}

double ThreadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

void InitScreenState() {
  int driver = kVga, mode = kVgaHi;
  InitGraph(driver, mode, "");
}

void BM_PutPixel(benchmark::State& state) {
  ScopedMachine machine;
  InitScreenState();
  int i = 0;
  for (auto _ : state) {
    PutPixel(i & 511, (i >> 9) & 255, i & 15);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutPixel);

// What the window thread does before each present: an atomic copy of the frame.
void BM_CopyFrameBuffer(benchmark::State& state) {
  ScopedMachine machine;
  InitScreenState();
  std::vector<uint8_t> copy(kFramePixels);
  for (auto _ : state) {
    CopyFrameBuffer(copy.data());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyFrameBuffer)->Unit(benchmark::kMicrosecond);

bool OpenTestWindow() {
  return OpenWindow(WindowSetup{"fqm", 1}).ok();
}

// The screen drawn and a window at scale 1 on the display, both of the current machine, which
// the caller holds while it uses them; false (the benchmark skipped) when there is no display or
// no window.
bool StartTestWindow(benchmark::State& state) {
  if (!HaveDisplay()) {
    state.SkipWithError("no display");
    return false;
  }
  InitScreenState();
  if (!OpenTestWindow()) {
    state.SkipWithError("no window");
    return false;
  }
  return true;
}

// A changed frame: the changed rows found and copied, converted, and put on the display;
// Arg(0) one pixel changed (a sweep point), Arg(1) the whole window drawn again; the second
// argument is the window's width: 640 (scale 1), 1280 (a whole multiple) or 1000 (a fitted
// scale, 1000 x 750, each pixel mixed from the ones it covers).
void BM_PresentChangedFrame(benchmark::State& state) {
  ScopedMachine machine;
  if (!StartTestWindow(state)) return;
  const int width = static_cast<int>(state.range(1));
  if (width != kFrameWidth) {
    ResizeWindow(width, width * 3 / 4);
    RunWindowFor(300);  // the window system's answer
  }
  int i = 0;
  const bool whole = state.range(0) == 1;
  for (auto _ : state) {
    const int x = i++ % 640;
    PutPixel(x, 100, (GetPixel(x, 100) + 1) & 15);
    if (!PresentFrame(whole)) state.SkipWithError("frame not presented");
  }
  CloseWindow();
}
BENCHMARK(BM_PresentChangedFrame)
    ->ArgsProduct({{0, 1}, {640, 1280, 1000}})
    ->Unit(benchmark::kMicrosecond);

// The event loop with nothing happening, as while the program waits for a key.
void BM_IdleWindowCpu(benchmark::State& state) {
  ScopedMachine machine;
  if (!StartTestWindow(state)) return;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = ThreadCpuSeconds();
    RunWindowFor(2000);
    cpu += ThreadCpuSeconds() - cpu_start;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  CloseWindow();
  state.counters["cpu_percent_of_core"] = 100 * cpu / wall;
  state.counters["goal_percent"] = 1;
}
BENCHMARK(BM_IdleWindowCpu)->Iterations(2)->Unit(benchmark::kMillisecond);

// The whole program in its window, waiting for a key: all its threads.
void BM_IdleProgramInWindowCpu(benchmark::State& state) {
  if (!HaveDisplay()) {
    state.SkipWithError("no display");
    return;
  }
  TempDir dir;
  double percent = 0;
  for (auto _ : state) {
    RunOptions options;
    options.cwd = dir.path();
    options.timeout_seconds = 30;
    options.while_running = [&](int pid) {
      std::this_thread::sleep_for(std::chrono::seconds(1));  // start-up done
      const double before = ProcessCpuSeconds(pid);
      std::this_thread::sleep_for(std::chrono::seconds(4));
      percent = 100 * (ProcessCpuSeconds(pid) - before) / 4;
      kill(pid, SIGTERM);
    };
    RunProgram(FQM_BINARY, {}, options);
  }
  state.counters["cpu_percent_of_core"] = percent;
  state.counters["goal_percent"] = 1;
}
BENCHMARK(BM_IdleProgramInWindowCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// SDL start-up, the window, the renderer and the first present (OpenWindow presents once).
void BM_OpenToFirstFrame(benchmark::State& state) {
  if (!HaveDisplay()) {
    state.SkipWithError("no display");
    return;
  }
  ScopedMachine machine;
  InitScreenState();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool open = OpenTestWindow();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!open) {
      state.SkipWithError("no window");
      break;
    }
    CloseWindow();
  }
  state.counters["goal_ms"] = 200;
}
BENCHMARK(BM_OpenToFirstFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The program started in its window with --keys q: process start, window, the full screen
// drawn (with its measurement) and the orderly exit; an upper bound for the first frame.
void BM_ProgramWindowStartAndQuit(benchmark::State& state) {
  if (!HaveDisplay()) {
    state.SkipWithError("no display");
    return;
  }
  TempDir dir;
  for (auto _ : state) {
    RunOptions options;
    options.cwd = dir.path();
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = RunProgram(FQM_BINARY, {"--keys", "q"}, options);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (run.exit_code != 0) state.SkipWithError("fqm failed");
  }
  state.counters["goal_ms"] = 200;
}
BENCHMARK(BM_ProgramWindowStartAndQuit)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
