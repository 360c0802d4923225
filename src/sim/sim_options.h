// SPDX-License-Identifier: GPL-2.0-or-later
// fqm-sim's command line: what it serves on, the tester's variant and manner, and when it ends;
// parsed by a pure function, so that the program itself only opens and serves.
#pragma once
#include <string>

#include "sim/tester.h"

struct SimOptions {
  bool help = false;
  bool version = false;
  std::string tty;  // a given tty; empty: a new pseudo-terminal (or the TCP port)
  std::string tcp;  // "[ADDR:]PORT" to serve on instead
  bool rfc2217 = false;
  TesterVariant variant;
  bool pace = false;
  long seconds = 0;        // 0: until a signal ends it
  long unplug_after = -1;  // vanish after this many answers; -1: never
};

// The options of `argv[1..argc-1]`; false with the reason (ending "(try --help)" where that
// helps) for a command line that does not parse or does not fit together.
bool ParseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& error);

// The --help text.
extern const char kSimUsage[];
