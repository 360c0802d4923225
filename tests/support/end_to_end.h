// SPDX-License-Identifier: GPL-2.0-or-later
// The installed-style programs started as a user starts them, in a fresh folder, and what a
// user checks afterwards: exit codes, console output, the configuration and data files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/test_support.h"

// The file a fresh run leaves: the default file as rewritten at exit.
extern const char kDefaultRewritten[];
// Standard output after a failed exchange.
extern const char kAbortOutput[];

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override;
  // fqm --headless `args` in the test's folder; as another user (options.uid) a copy of the
  // program is run that the user can reach.
  RunResult Fqm(std::vector<std::string> args, RunOptions options = {});
  std::string File(const std::string& name) const { return ReadFile(dir_.File(name)); }
  bool Exists(const std::string& name) const;
  // The value of configuration line `key`, "<none>" when there is none.
  std::string Setting(const std::string& key, const std::string& file = "fqm.cfg") const;
  // The levels of a data file, one per line.
  std::vector<int> Levels(const std::string& name) const;
#ifndef _WIN32
  // Starts a build of the program on a device path with a key script: this build (Fqm), or
  // the Windows build under wine in a fixture of its own.
  using Runner = std::function<RunResult(const std::string& device, const std::string& keys)>;
  // The unplugging scenario, the same for every build: an adapter that vanishes at the 50th
  // exchange of a sweep ends it with the abort text, the key after the sweep never runs, and
  // the settings file is the one in force, rewritten.
  void UnpluggedMidSweepEndsInOrder(const Runner& run);
#endif

  TempDir dir_;
};

#ifndef _WIN32
// A device that answers every measurement with one level byte.
PtyDevice::Answer Level(uint8_t level);
#endif
// The tuning words the device was sent, one per exchange.
std::vector<uint32_t> TuningWords(const std::vector<uint8_t>& bytes);
uint32_t WordFor(int32_t frequency);
// A configuration file with the given range and the other values at their defaults.
std::string ConfigWith(int32_t start, int32_t end, int32_t step);
#ifndef _WIN32
// Waits until the device has seen `count` exchanges, for ten seconds at most.
void AwaitExchanges(const PtyDevice& device, int count);
// The controlling terminal of process `pid` (its device number; 0 for none) and its session.
struct ProcessTerminal {
  int terminal = -1;
  int session = -1;
};
ProcessTerminal TerminalOf(int pid);
#endif
// A key script that sweeps for `count` more passes.
std::string ManyPasses(int count);
