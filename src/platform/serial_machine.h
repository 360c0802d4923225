// SPDX-License-Identifier: GPL-2.0-or-later
// The serial side of the machine: what the two COM ports are wired to, and the interrupt
// delivery and timer that bring their bytes and the clock tick to the program.
#pragma once
#include <string>

#include "platform/host/system/host_result.h"

namespace pc {

class Board;    // hardware/board.h
class Machine;  // machine_state.h

// Whether `wiring` can name what a COM port is wired to ("sim", a known "sim:VARIANT", a device
// path or a well-formed network line), before anything is opened; a kCheck failure if not.
HostResult CheckComWiring(const std::string& wiring);
// Wires COM `number` (1 or 2) to `wiring`: "sim", "sim:VARIANT", a host serial device path or a
// network line ("tcp:HOST:PORT", "rfc2217://HOST:PORT"). Fails as CheckComWiring does, or
// naming the device or address when it cannot be opened or reached.
HostResult AttachComPort(int number, const std::string& wiring);
// True when both wirings name the same host serial device (under any of its names).
bool SameComDevice(const std::string& first, const std::string& second);
// What COM `number` of `board` (or of the current machine) is wired to, for the window title
// ("sim", "/dev/ttyUSB0", "tcp:...", ...).
std::string ComPortDescription(Board& board, int number);
std::string ComPortDescription(int number);
// What the window shows over its picture while the program has a port of `board` open that is
// wired to the simulated tester or not connected ("" for none).
std::string ComPortWarning(Board& board);

// Called from the machine's loop, without its lock, with the machine, when a host line's device
// went away or came back (the window's title then changes).
void OnLineChange(void (*hook)(Machine& machine));

// Starts interrupt delivery and the 18.2 Hz timer tick; host lines are given back on exit.
void StartInterruptMachine();

}  // namespace pc
