// SPDX-License-Identifier: GPL-2.0-or-later
// Port instructions: to a test's bus when one is set, else to the emulated devices.
#include "platform/ports.h"

#include "platform/hardware/board.h"
#include "platform/machine_state.h"

namespace pc {

namespace {

class DeviceBus : public PortBus {
 public:
  uint8_t In(uint16_t port) override { return CurrentMachine().board.In(port); }
  void Out(uint16_t port, uint8_t value) override { CurrentMachine().board.Out(port, value); }
};

}  // namespace

}  // namespace pc

using namespace pc;

uint8_t inportb(uint16_t port) {
  Machine& machine = CurrentMachine();
  PortBus* bus = machine.port_bus.load();
  return bus != nullptr ? bus->In(port) : machine.board.In(port);
}

void outportb(uint16_t port, uint8_t value) {
  Machine& machine = CurrentMachine();
  PortBus* bus = machine.port_bus.load();
  if (bus != nullptr) {
    bus->Out(port, value);
  } else {
    machine.board.Out(port, value);
  }
}

PortBus* SetPortBus(PortBus* bus) {
  return CurrentMachine().port_bus.exchange(bus);
}

PortBus& MachinePortBus() {
  static DeviceBus bus;
  return bus;
}
