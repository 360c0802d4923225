// SPDX-License-Identifier: GPL-2.0-or-later
// What each COM port is wired to for a run: the command line (--com1, --com2) for that run
// alone, else the user's ports file, else nothing yet: the simulated tester stands in, and
// when the program opens such a port the machine may ask (the port chooser) before the first
// byte goes out.
#pragma once
#include <string>

// Reads the ports file (each problem said on one line) and fills in `com` (COM1, COM2) for
// the ports the command line leaves open (`given` false). `choose_port` (--choose-port) asks
// again even where a wiring is saved.
void DecideWiring(std::string com[2], const bool given[2], bool choose_port);
// Whether COM `number` was wired from the ports file (for the message when it cannot open).
std::string SavedWiringNote(int number);

// The program opens COM index (0 or 1): where it is not wired, asks in the window (when one is
// open and a USB serial adapter is present, or --choose-port) and wires it as chosen; headless
// with adapters present, says how to wire one. On the main line, before the port's first byte.
// True when the port was wired anew (the window's title then changes).
bool WiringAtOpen(int index, bool window);
