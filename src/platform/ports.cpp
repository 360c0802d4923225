// SPDX-License-Identifier: GPL-2.0-or-later
// Port instructions: to a test's bus when one is set, else to the emulated devices.
#include "platform/ports.h"

#include <atomic>

#include "platform/hardware/board.h"

namespace {

class DeviceBus : public PortBus {
 public:
  uint8_t In(uint16_t port) override { return Board::Get().In(port); }
  void Out(uint16_t port, uint8_t value) override { Board::Get().Out(port, value); }
};

std::atomic<PortBus*> current_bus{nullptr};

}  // namespace

uint8_t inportb(uint16_t port) {
  PortBus* bus = current_bus.load();
  return bus != nullptr ? bus->In(port) : Board::Get().In(port);
}

void outportb(uint16_t port, uint8_t value) {
  PortBus* bus = current_bus.load();
  if (bus != nullptr) {
    bus->Out(port, value);
  } else {
    Board::Get().Out(port, value);
  }
}

PortBus* SetPortBus(PortBus* bus) {
  return current_bus.exchange(bus);
}

PortBus& MachinePortBus() {
  static DeviceBus bus;
  return bus;
}
