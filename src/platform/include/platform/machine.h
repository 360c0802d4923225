// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC as a whole: its command line (machine options), start-up and the thread
// that runs the program's main line.
//
// The assembly lives beside the public headers in src/platform/: machine (options, start-up
// of the parts), serial_machine (what the COM ports are wired to) and machine_control (test
// hooks). The parts are in rooms: hardware/ (the board, 8259, timer, UARTs), bios/ (BIOS
// services, keyboard buffer), dos/ (DOS services, console, code page 437), video/ (drawing,
// framebuffer, screenshots, fonts) and host/ (tty and in-process lines, window, speaker).
#pragma once
#include <string>
#include <vector>

struct MachineOptions {
  std::string com[2] = {"sim", "sim"};  // what COM1 and COM2 are wired to
  bool com_given[2] = {false, false};   // ... given on the command line
  bool headless = false;
  bool keys_given = false;
  std::string keys;
  std::string screenshot;  // written just before graphics close
  int scale = 0;           // 0: the largest that fits
  std::string folder;      // made if missing and entered before anything else ("": stay)
  unsigned folder_mode = 0777;
  std::vector<std::string> program_args;
};

enum class OptionsOutcome { kRun, kExit };
// Parses argv. kExit with `exit_code` for --help, --version and errors; `message` is what to
// print (to standard output for help and version, standard error for errors).
OptionsOutcome ParseMachineOptions(int argc, char** argv, MachineOptions& options, int& exit_code,
                                   std::string& message);

// Starts the machine with `options` and runs `program` as its main line. Never returns.
[[noreturn]] void RunMachine(const MachineOptions& options, void (*program)());
