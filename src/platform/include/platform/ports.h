// SPDX-License-Identifier: GPL-2.0-or-later
// Port I/O of the emulated PC: the UARTs at 0x3F8/0x2F8 and the 8259 at 0x20/0x21.
// Tests may put a recording bus in front of the machine's own devices.
#pragma once
#include <cstdint>

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

// What the port instructions reach. The machine's own bus decodes the emulated devices.
class PortBus {
 public:
  virtual ~PortBus() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

// Routes inportb/outportb to `bus` (nullptr: the machine's own devices); returns the previous one.
PortBus* SetPortBus(PortBus* bus);
// The machine's own devices, for a test bus that records and passes on.
PortBus& MachinePortBus();
