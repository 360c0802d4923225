// SPDX-License-Identifier: GPL-2.0-or-later
// What an exchange costs on each kind of line, beside its goal and beside the figures of an
// earlier build: passes of 200 exchanges (MeasureLevel, as a sweep makes them) against fqm-sim
// on a pseudo-terminal (answering at line speed, --pace, and at once), over a TCP line, and
// against the built-in simulated tester.
//
//   line_bench                 prints "FIGURE name value" lines and the table
//   line_bench --before FILE   the table with FILE's figures (another build's output) beside
//
// Floors at 9600 baud (one character 1.0417 ms): at line speed six character times an
// exchange (five bytes out, the answer back), 200 x 6.25 ms = 1.25 s a pass; with a device that
// answers at once the five bytes that leave the UART, 200 x 5.21 ms = 1.042 s.
// Context switches count every thread of the process (getrusage), CPU is the process's.
#include <dirent.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "control/settings.h"
#include "link/measure_exchange.h"
#include "link/serial_driver.h"
#include "platform/machine_control.h"
#include "platform/machine_state.h"
#include "platform/serial_machine.h"
#include "support/process.h"

namespace {

using namespace pc;

constexpr double kCharacterMs = 10.0 / 9600 * 1000;
constexpr int kExchanges = 200;

double Seconds(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long Switches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

int Threads() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

struct Passes {
  bool ok = false;
  double pass_ms = 0;
  double switches = 0;  // per exchange
  double cpu_us = 0;    // per exchange
  int threads = 0;      // the most seen during the passes
};

// `passes` passes of 200 exchanges on COM2 wired to `wiring`; the best pass's time, the mean
// switches and CPU.
Passes Run(const std::string& wiring, int passes) {
  Passes result;
  ScopedMachine machine;
  ResetSerialMachine();
  ResetSettings();
  Settings.Taktfrequenz = 100000000;
  Settings.Delay = 1;
  if (const HostResult attached = AttachComPort(2, wiring); attached.failed()) {
    std::fprintf(stderr, "%s: %s\n", wiring.c_str(), HostMessage(attached).c_str());
    return result;
  }
  InstallSerialDriver();
  StartInterruptMachine();
  OpenPort(2, 9600, 8, 1, 0);
  MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);  // the line settles
  double best = 1e9, cpu = 0;
  long switches = 0;
  result.ok = Settings.AbortFlag == 0;
  for (int pass = 0; pass < passes && result.ok; ++pass) {
    const long switches0 = Switches();
    const double wall0 = Seconds(CLOCK_MONOTONIC), cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < kExchanges && result.ok; ++i) {
      MeasureLevel(10000000 + i * 10000, Settings.Level, Settings.AbortFlag);
      result.ok = Settings.AbortFlag == 0;
      if (i == kExchanges / 2) result.threads = std::max(result.threads, Threads());
    }
    best = std::min(best, Seconds(CLOCK_MONOTONIC) - wall0);
    cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    switches += Switches() - switches0;
  }
  ClosePort();
  ResetSerialMachine();
  if (!result.ok) {
    std::fprintf(stderr, "%s: no answer\n", wiring.c_str());
    return result;
  }
  const double exchanges = static_cast<double>(passes) * kExchanges;
  result.pass_ms = best * 1000;
  result.switches = static_cast<double>(switches) / exchanges;
  result.cpu_us = cpu * 1e6 / exchanges;
  return result;
}

struct Figure {
  std::string name;
  double value;
  std::string goal;  // "<= X", "<= 0.8 x before", "= NAME"
};

std::map<std::string, double> ReadFigures(const std::string& path) {
  std::map<std::string, double> figures;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag, name;
    double value = 0;
    if (words >> tag >> name >> value && tag == "FIGURE") figures[name] = value;
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  std::string before_file;
  int passes = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc) before_file = argv[++i];
    if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc) passes = std::atoi(argv[++i]);
  }
  const double paced_floor = kExchanges * 6 * kCharacterMs;
  const double instant_floor = kExchanges * 5 * kCharacterMs;
  std::vector<Figure> figures;
  auto add = [&](const std::string& name, double value, const std::string& goal) {
    figures.push_back({name, value, goal});
    std::printf("FIGURE %s %.4f\n", name.c_str(), value);
    std::fflush(stdout);
  };
  Passes paced, instant, tcp, sim;
  {
    SimProcess device({"--pace"});
    if (!device.path().empty()) paced = Run(device.path(), passes);
  }
  {
    SimProcess device({});
    if (!device.path().empty()) instant = Run(device.path(), passes);
  }
  {
    SimProcess device({"--tcp", "0"});
    if (!device.path().empty()) tcp = Run(device.path(), passes);
  }
  sim = Run("sim", passes);
  add("pty_line_speed_pass_over_floor", paced.pass_ms / paced_floor, "<= 1.02");
  add("pty_instant_pass_over_floor", instant.pass_ms / instant_floor, "<= 1.00 (+0.005)");
  add("pty_line_speed_switches_per_exchange", paced.switches, "<= 4.5");
  add("pty_instant_switches_per_exchange", instant.switches, "<= 5.5");
  add("pty_line_speed_cpu_us_per_exchange", paced.cpu_us, "<= 0.8 x before");
  add("tcp_cpu_us_per_exchange", tcp.cpu_us, "<= 0.8 x before");
  add("sim_cpu_us_per_exchange", sim.cpu_us, "<= 0.8 x before");
  add("sim_switches_per_exchange", sim.switches, "");
  add("tcp_switches_per_exchange", tcp.switches, "");
  add("pty_threads", paced.threads, "= sim_threads");
  add("tcp_threads", tcp.threads, "= sim_threads");
  add("sim_threads", sim.threads, "");

  const std::map<std::string, double> before =
      before_file.empty() ? std::map<std::string, double>{} : ReadFigures(before_file);
  std::printf("\n%-40s %10s %10s  %s\n", "figure", "now", "before", "goal");
  for (const Figure& f : figures) {
    const auto was = before.find(f.name);
    char was_text[32] = "-";
    if (was != before.end()) std::snprintf(was_text, sizeof was_text, "%.3f", was->second);
    std::string verdict;
    if (f.goal.rfind("<= 0.8 x before", 0) == 0 && was != before.end()) {
      char ratio[48];
      std::snprintf(ratio, sizeof ratio, " (%.2f x before)", f.value / was->second);
      verdict = ratio;
    }
    std::printf("%-40s %10.3f %10s  %s%s\n", f.name.c_str(), f.value, was_text, f.goal.c_str(),
                verdict.c_str());
  }
  return paced.ok && instant.ok && tcp.ok && sim.ok ? 0 : 1;
}
