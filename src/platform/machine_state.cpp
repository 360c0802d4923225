// SPDX-License-Identifier: GPL-2.0-or-later
// The current machine.
#include "platform/machine_state.h"

#include <atomic>

namespace pc {

namespace {

// Null: the program's own machine. Set only while no other thread uses a machine (a test's
// set-up and take-down), so the threads a machine starts see the pointer it was started under.
std::atomic<Machine*> current{nullptr};

Machine& OwnMachine() {
  static Machine* const own = new Machine;
  return *own;
}

}  // namespace

Machine& CurrentMachine() {
  Machine* machine = current.load(std::memory_order_acquire);
  return machine != nullptr ? *machine : OwnMachine();
}

ScopedMachine::ScopedMachine()
    : machine_(std::make_unique<Machine>()), previous_(current.load(std::memory_order_acquire)) {
  current.store(machine_.get(), std::memory_order_release);
}

ScopedMachine::~ScopedMachine() {
  current.store(previous_, std::memory_order_release);
}

}  // namespace pc
