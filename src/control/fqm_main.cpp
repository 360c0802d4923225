// SPDX-License-Identifier: GPL-2.0-or-later
// fqm: the machine options, then the program on the emulated PC.
#include <cstdio>

#include "platform/machine.h"
#include "program.h"

int main(int argc, char** argv) {
  MachineOptions options;
  int exit_code = 0;
  std::string message;
  if (ParseMachineOptions(argc, argv, options, exit_code, message) == OptionsOutcome::kExit) {
    std::fputs(message.c_str(), exit_code == 0 ? stdout : stderr);
    return exit_code;
  }
  RunMachine(options, ProgramMain);
}
