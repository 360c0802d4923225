// SPDX-License-Identifier: GPL-2.0-or-later
// What waiting costs the process: context switches (all threads, and per named thread) and CPU
// time against wall time, between Start and Stop.
#pragma once
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

class Wakeups {
 public:
  void Start() {
    threads_before_ = Threads();
    switches_before_ = ProcessSwitches();
    cpu_before_ = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    wall_before_ = Seconds(CLOCK_MONOTONIC);
  }
  // Adds what passed since Start; call before the threads to be counted end.
  void Stop() {
    wall_ += Seconds(CLOCK_MONOTONIC) - wall_before_;
    cpu_ += Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_before_;
    switches_ += ProcessSwitches() - switches_before_;
    for (const auto& [tid, now] : Threads()) {
      const auto before = threads_before_.find(tid);
      const long from = before != threads_before_.end() ? before->second.switches : 0;
      by_name_[now.name] += now.switches - from;
    }
  }
  double wall() const { return wall_; }
  double cpu() const { return cpu_; }

  // Context switches per exchange (all threads; and the machine thread's and the rest's share),
  // CPU as a share of one core.
  void Report(benchmark::State& state, double exchanges) const {
    if (exchanges <= 0 || wall_ <= 0) return;
    state.counters["switches_per_exchange"] = static_cast<double>(switches_) / exchanges;
    long machine = 0;
    for (const auto& [name, count] : by_name_) {
      if (name == "fqm-machine") machine += count;
    }
    state.counters["machine_switches_per_exchange"] = static_cast<double>(machine) / exchanges;
    state.counters["cpu_pct_of_core"] = cpu_ / wall_ * 100;
  }

 private:
  struct Thread {
    std::string name;
    long switches = 0;
  };

  static double Seconds(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }
  static long ProcessSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
  }
  // Every thread of the process with its name and context switches so far.
  static std::map<long, Thread> Threads() {
    std::map<long, Thread> threads;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return threads;
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      const std::string dir = std::string("/proc/self/task/") + entry->d_name;
      Thread thread;
      std::ifstream status(dir + "/status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("Name:", 0) == 0)
          thread.name = line.substr(line.find_first_not_of(" \t", 5));
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
          thread.switches += std::stol(line.substr(line.find(':') + 1));
        }
      }
      threads[std::atol(entry->d_name)] = thread;
    }
    closedir(tasks);
    return threads;
  }

  std::map<long, Thread> threads_before_;
  std::map<std::string, long> by_name_;
  long switches_before_ = 0, switches_ = 0;
  double cpu_before_ = 0, wall_before_ = 0, cpu_ = 0, wall_ = 0;
};
