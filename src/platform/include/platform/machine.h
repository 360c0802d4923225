// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC as a whole: its command line (machine options), start-up and the thread
// that runs the program's main line. The platform's rooms and units are mapped in the README.
#pragma once
#include <string>
#include <vector>

struct MachineOptions {
  std::string com[2] = {"sim", "sim"};  // what COM1 and COM2 are wired to
  bool com_given[2] = {false, false};   // ... given on the command line
  bool choose_port = false;             // ask for the wiring even where one is saved
  bool headless = false;
  bool keys_given = false;
  std::string keys;
  std::string screenshot;  // written just before graphics close
  int scale = 0;           // 0: the largest that fits
  std::string folder;      // made if missing and entered before anything else ("": stay)
  std::string line_log;    // every byte on the COM ports, timed ("": none)
  std::vector<std::string> program_args;
};

enum class OptionsOutcome { kRun, kExit };
// Parses argv. kExit with `exit_code` for --help, --version and errors; `message` is what to
// print (to standard output for help and version, standard error for errors).
OptionsOutcome ParseMachineOptions(int argc, char** argv, MachineOptions& options, int& exit_code,
                                   std::string& message);

// Starts the machine with `options` and runs `program` as its main line. Never returns.
[[noreturn]] void RunMachine(const MachineOptions& options, void (*program)());
