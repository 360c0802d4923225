// SPDX-License-Identifier: GPL-2.0-or-later
// The board's parts and the steps of interrupt delivery, shared by the board (what the program
// reaches) and its loop (what runs the devices): the lock, the devices, the CPU's interrupt
// flag and the counts that the main line's waits look at. Plain state under `mutex`.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/hardware/com_port.h"
#include "platform/hardware/pic.h"
#include "platform/hardware/timer.h"
#include "platform/host/system/host_os.h"
#include "platform/registers.h"

namespace pc {

class Machine;  // machine_state.h

struct BoardState {
  struct Waiter {
    const Uart* uart;  // null: waiting in Halt for a delivery
    uint64_t seen;     // deliveries or transmitter changes when the wait began
  };
  static thread_local bool on_platform_thread;
  static thread_local bool in_handler;  // a handler this thread delivered runs
  // On the platform thread, or in a handler: CLI, STI and HLT do nothing there.
  static bool Inside() { return on_platform_thread || in_handler; }

  // With the lock held. Delivers the next interrupt that may be delivered, the lock released
  // while its handler runs; false when there is none.
  bool DeliverOne(std::unique_lock<std::mutex>& lock);
  bool RequestPending() const;
  int PickIrq() const;  // -1: none
  // Runs the devices up to `when`, and marks the main line to be woken where its wait is over.
  void StepTo(Nanos when);
  // The earliest timed event of the devices; kNever when none.
  Nanos NextEvent() const;
  bool TransmitterNeedsPlatform(const Uart& uart) const;
  // Virtual time: the main line waits for something only time brings.
  bool MainLineIdle() const;

  mutable std::mutex mutex;
  TimedCondition changed;       // for the main line's waits other than Halt's on the lines
  bool wake_main_line = false;  // changed to be notified once the lock is released
  bool line_changed = false;    // the line-change hook to be called likewise
  Machine* machine = nullptr;   // the one this board is part of, handed to the hooks
  std::atomic<void (*)(Machine&)> line_change_hook{nullptr};
  std::atomic<void (*)(Machine&, int)> port_open_hook{nullptr};
  std::array<std::atomic<InterruptHandler>, 256> vectors{};  // empty until installed
  std::array<ComPort, 2> ports{ComPort(0), ComPort(1)};
  Pic pic;
  Timer timer;
  Clock clock;
  bool interrupts_enabled = true;
  bool handler_running = false;
  uint64_t delivered = 0;
  uint64_t halt_seen = 0;
  uint64_t settled = 0;
  uint64_t generation = 0;  // one more on every reset: wakes whoever still waits
  std::vector<Waiter*> waiters;
  bool running = false;
};

}  // namespace pc
