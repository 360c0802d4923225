// SPDX-License-Identifier: GPL-2.0-or-later
// The wiring's part of the machine (port_wiring.h): what each COM port is wired to in this run,
// where that came from, and how a port opened without wiring is wired.
#pragma once
#include <string>

namespace pc {

class Machine;  // machine_state.h

// The wiring of the run, in the machine.
struct WiringState {
  bool open[2] = {false, false};    // not wired: the simulated tester stands in until asked
  bool saved[2] = {false, false};   // from the ports file
  bool chosen[2] = {false, false};  // ... where the chooser saved it, or chosen in this run
  bool ask[2] = {false, false};     // a chosen wiring that did not answer: asked again, in a window
  bool ask_again = false;           // --choose-port
  std::string file;
  std::string com[2];              // as the run starts, and as the chooser wired it
  std::string in_force[2];         // what the chooser marks: the saved wiring, where there is one
  bool given[2] = {false, false};  // on the command line
  int opened = -1;                 // the index of the port the program opened
  // How a port the program opens without wiring is wired (WatchPortOpens).
  bool window = false;
  void (*rewired)(Machine& machine) = nullptr;
  bool open_noted = false;
};

}  // namespace pc
