// SPDX-License-Identifier: GPL-2.0-or-later
// The program's start as its user sees it: from the start of the process (fqm --keys q in a
// window) to the first picture put into its window, as the X server reports it (the Damage
// extension, on the window the program makes). Needs a display (tools/bench.sh starts Xvfb).
// FQM_BENCH_PROGRAM names another build's fqm to measure beside this one.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <benchmark/benchmark.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/process.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The time at which the first window made on `display` after the call first gets pixels; the
// epoch when none does within ten seconds.
Clock::time_point FirstPicture(Display* display, int damage_event) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify) {
        XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        XFlush(display);
      } else if (event.type == damage_event + XDamageNotify) {
        return Clock::now();
      }
    }
    pollfd ready{ConnectionNumber(display), POLLIN, 0};
    poll(&ready, 1, 100);
  }
  return {};
}

void BM_StartToFirstPicture(benchmark::State& state) {
  Display* display = XOpenDisplay(nullptr);
  int damage_event = 0, damage_error = 0;
  if (display == nullptr || !XDamageQueryExtension(display, &damage_event, &damage_error)) {
    state.SkipWithError("no display with the Damage extension");
    if (display != nullptr) XCloseDisplay(display);
    return;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const char* other = std::getenv("FQM_BENCH_PROGRAM");
  const std::string program = other != nullptr && *other != '\0' ? other : FQM_BINARY;
  TempDir dir;
  for (auto _ : state) {
    RunOptions options;
    options.cwd = dir.path();
    Clock::time_point start, shown;
    options.while_running = [&](int) { shown = FirstPicture(display, damage_event); };
    start = Clock::now();
    const RunResult run = RunProgram(program, {"--keys", "q"}, options);
    if (run.exit_code != 0 || shown == Clock::time_point{}) {
      state.SkipWithError("fqm failed or showed no picture");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    // The rest of this run's events (its other windows, their damage) go before the next.
    XSync(display, True);
  }
  XCloseDisplay(display);
  state.counters["goal_ms"] = 40;
  // Measured beside it on the build before the icon was drawn at build time (every theme size
  // drawn as the window opened).
  state.counters["before_ms"] = 41.1;
}
BENCHMARK(BM_StartToFirstPicture)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
