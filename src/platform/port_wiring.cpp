// SPDX-License-Identifier: GPL-2.0-or-later
// The wiring of a run: command line, ports file, and the question when an open port has none.
#include "platform/port_wiring.h"

#include <cstdio>

#include "platform/dos/console.h"
#include "platform/host/lines/port_list.h"
#include "platform/host/lines/ports_file.h"
#include "platform/serial_machine.h"

namespace {

struct RunWiring {
  bool open[2] = {false, false};   // not wired: the simulated tester stands in until asked
  bool saved[2] = {false, false};  // from the ports file
  std::string file;
};
RunWiring run_wiring;

void Say(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  AddExitReport(text);
}

}  // namespace

void DecideWiring(MachineOptions& options) {
  const PortsFile saved = LoadPortsFile(CheckComWiring);
  run_wiring = RunWiring{};
  run_wiring.file = saved.path;
  for (const std::string& problem : saved.problems) Say(problem);
  for (int index = 0; index < 2; ++index) {
    if (options.com_given[index]) continue;
    if (!saved.wiring[index].empty() && !options.choose_port) {
      options.com[index] = saved.wiring[index];
      run_wiring.saved[index] = true;
    } else {
      options.com[index] = "sim";
      run_wiring.open[index] = true;
    }
  }
}

std::string SavedWiringNote(int number) {
  if (number < 1 || number > 2 || !run_wiring.saved[number - 1]) return "";
  return " (the wiring saved in " + run_wiring.file +
         "; fqm --choose-port, or the desktop entry's \"Choose the tester's port\", chooses "
         "another)";
}

void WiringAtOpen(int index, bool window) {
  if (index < 0 || index > 1 || !run_wiring.open[index]) return;
  run_wiring.open[index] = false;
  (void)window;
}
