// SPDX-License-Identifier: GPL-2.0-or-later
// What each COM port is wired to for a run: the command line (--com1, --com2) for that run
// alone, else the user's ports file, else nothing yet: the simulated tester stands in, and
// when the program opens such a port the machine may ask (the port chooser) before the first
// byte goes out. When the run ends after the tester did not answer, the report says on which
// port and how to choose another.
#pragma once
#include <string>

namespace pc {

class Machine;  // machine_state.h

// Reads the ports file (each problem said on one line) and fills in `com` (COM1, COM2) for
// the ports the command line leaves open (`given` false). `choose_port` (--choose-port) asks
// again even where a wiring is saved.
void DecideWiring(std::string com[2], const bool given[2], bool choose_port);
// Whether COM `number` was wired from the ports file (for the message when it cannot open).
std::string SavedWiringNote(int number);

// Hears from the board of the port the program opens (OUT2 and DTR on in a UART's modem
// control register, as the serial driver does), before the write goes on. Where that port
// is not wired, asks in the window (`window`; when a USB serial adapter or a board's header
// UART is present, or with --choose-port) and wires it as chosen, then calls `rewired` with the
// machine;
// headless with such ports present, says how to wire one. A port given on the command line that
// the program does not use gets a note naming the one it does use. At the way out, a run that
// ended because the tester did not answer says on which port and how to choose another.
void WatchPortOpens(bool window, void (*rewired)(Machine& machine));

}  // namespace pc
