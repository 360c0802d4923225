// SPDX-License-Identifier: GPL-2.0-or-later
// The current machine.
#include "platform/machine_state.h"

#include <atomic>

namespace pc {

namespace current_machine {

// Keeps the pointer to the machine that platform calls act on. Own fills it on first use, while a
// ScopedMachine swaps it and puts the old value back, so nested ones must end in reverse order.
std::atomic<Machine*> pointer{nullptr};

Machine& Own() {
  // The static's initialiser runs once even if threads race here, and the object is never deleted.
  static Machine* const own = new Machine;
  Machine* none = nullptr;
  // Succeeds only while the pointer is null, so a test's machine stays current.
  pointer.compare_exchange_strong(none, own, std::memory_order_acq_rel);
  return *own;
}

}  // namespace current_machine

ScopedMachine::ScopedMachine()
    : machine_(std::make_unique<Machine>()),
      previous_(current_machine::pointer.load(std::memory_order_acquire)) {
  current_machine::pointer.store(machine_.get(), std::memory_order_release);
}

ScopedMachine::~ScopedMachine() {
  current_machine::pointer.store(previous_, std::memory_order_release);
}

}  // namespace pc
