// SPDX-License-Identifier: GPL-2.0-or-later
// Test hooks of the serial machine: reset to power-on, the clock, in-process responders and a
// look at what went over the lines. For tests only; the program never calls these.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/hardware/machine_clock.h"

namespace pc {

// The current machine's board back to power-on (a fresh machine needs it only for its vectors,
// and a test that boots again within itself for the rest): delivery and timer stopped, both COM
// ports wired to nothing, UARTs, 8259 (mask 0xB8) and all vectors as at power-on, interrupts
// enabled, the machine's own port bus, real time. Wakes anything still waiting in Halt.
void ResetSerialMachine();

// Chooses the clock. Call after ResetSerialMachine and before StartInterruptMachine; manual and
// virtual time then start at 0, and the first timer tick comes one tick period later.
void SetMachineClock(MachineClock clock);
int64_t MachineTimeNs();
// Manual or virtual time: moves on by `ns`; returns when every timed event due by then has
// happened and every interrupt that could be delivered has been (interrupts held off by the
// main line stay pending). Needs the machine started; does nothing in real time.
void AdvanceMachineClock(int64_t ns);

// One timer tick period (1193182 / 65536 Hz), and one character time of COM `number` at its
// programmed rate and frame (1041667 ns at 9600 baud 8N1).
int64_t TickPeriodNs();
int64_t CharacterTimeNs(int number);

// A test's stand-in for the device: called with the tuning word of every complete request
// (four bytes and 0xAA) that leaves COM `number`; the bytes it returns come back as the
// device's answer (the first one character time after the request, the rest one character time
// apart); an empty answer is silence. It runs with the machine locked, on the thread that hands
// the UART the request's last byte: it must not call the platform. What it records may be read on
// the main line once MeasureLevel has taken the answer it gave, or after ResetSerialMachine.
using LineResponder = std::function<std::vector<uint8_t>(uint32_t tuning_word)>;
void AttachResponder(int number, LineResponder responder,
                     const std::string& description = "responder");

// The bytes that have completely left COM `number` since the last call (the last 4096 at most).
std::vector<uint8_t> TakeLineOutput(int number);
// Bytes from the far end of COM `number`: they arrive from now on, one character time apart.
void InjectLineInput(int number, const std::vector<uint8_t>& bytes);

}  // namespace pc
