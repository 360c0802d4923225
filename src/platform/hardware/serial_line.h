// SPDX-License-Identifier: GPL-2.0-or-later
// What an emulated UART is wired to: a host tty, the in-process tester, or nothing.
// The UART calls these with the machine locked; a line must not reach back into the machine
// from them, except through the Uart it is handed.
#pragma once
#include <cstdint>
#include <limits>
#include <string>

using Nanos = int64_t;  // machine time, nanoseconds
constexpr Nanos kNever = std::numeric_limits<Nanos>::max();

class Uart;

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  virtual std::string Description() const = 0;
  // The UART this line is wired to, once attached.
  virtual void Connect(Uart* uart) { uart_ = uart; }
  // Line settings: divisor (115200 / baud, 0 meaning 65536) and LCR bits 0-5.
  virtual void Configure(uint16_t /*divisor*/, uint8_t /*line_control*/) {}
  // MCR bit 0 (DTR) and bit 1 (RTS).
  virtual void ModemControl(uint8_t /*lines*/) {}
  // A character handed to the UART at `when`: a host line passes it on at once and lets the
  // host's own UART pace it, while the emulated one paces the program.
  virtual void CharacterWritten(uint8_t /*byte*/, Nanos /*when*/) {}
  // A character has left the UART completely at `when`: the far end has it now. Called on time
  // only for lines that want it, since it needs the platform thread at each character's end.
  virtual bool WantsCharacterSent() const { return false; }
  virtual void CharacterSent(uint8_t /*byte*/, Nanos /*when*/) {}
  // Stops what the line runs by itself; called without the machine lock, before deletion.
  virtual void Shutdown() {}

 protected:
  Uart* uart_ = nullptr;
};
