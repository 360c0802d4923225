// SPDX-License-Identifier: GPL-2.0-or-later
// The steps of interrupt delivery and of running the devices.
#include "platform/hardware/board_state.h"

#include <algorithm>

namespace pc {

namespace {

constexpr uint8_t kTimerVector = 0x1C;

}  // namespace

thread_local bool BoardState::on_platform_thread = false;
thread_local bool BoardState::in_handler = false;

int BoardState::PickIrq() const {
  uint8_t requests = 0;
  for (const ComPort& com : ports) {
    if (com.uart().InterruptRequest()) requests |= static_cast<uint8_t>(1u << com.irq());
  }
  return pic.Pick(requests);
}

bool BoardState::RequestPending() const {
  return (timer.pending() && !pic.Masked(0)) || PickIrq() >= 0;
}

bool BoardState::DeliverOne(std::unique_lock<std::mutex>& lock) {
  if (!interrupts_enabled || handler_running) return false;
  uint8_t vector = 0;
  if (timer.pending() && !pic.Masked(0)) {
    // The tick reaches the BIOS timer hook directly; it needs no end-of-interrupt.
    timer.Acknowledge();
    vector = kTimerVector;
  } else if (const int irq = PickIrq(); irq >= 0) {
    pic.Acknowledge(irq);
    vector = static_cast<uint8_t>(8 + irq);
  } else {
    return false;
  }
  const InterruptHandler handler = vectors[vector].load();
  handler_running = true;
  lock.unlock();
  Registers regs;
  in_handler = true;
  if (handler != nullptr) handler(regs);
  in_handler = false;
  lock.lock();
  handler_running = false;
  ++delivered;
  wake_main_line = true;
  return true;
}

Nanos BoardState::NextEvent() const {
  Nanos next = timer.NextTick();
  for (const ComPort& com : ports) {
    const Uart& uart = com.uart();
    next = std::min(next, uart.NextReceiverEvent());
    if (TransmitterNeedsPlatform(uart)) next = std::min(next, uart.NextTransmitterEvent());
  }
  return next;
}

bool BoardState::TransmitterNeedsPlatform(const Uart& uart) const {
  // Machine time moves from event to event: every one counts. In real time only a line that
  // wants to hear of each character's end does; the rest of the transmitter's state follows
  // from the time whenever it is looked at.
  if (!clock.real()) return true;
  return uart.line() != nullptr && uart.line()->WantsCharacterSent();
}

void BoardState::StepTo(Nanos when) {
  for (ComPort& com : ports) com.uart().CatchUp(when);
  timer.CatchUp(when);
  // Wake the main line where its wait is over: the transmitter it waits for has moved, or it
  // halted with interrupts disabled and a request now waits.
  for (const Waiter* waiter : waiters) {
    const bool over = waiter->uart != nullptr ? waiter->uart->transmitter_changes() != waiter->seen
                                              : !interrupts_enabled && RequestPending();
    if (over) {
      wake_main_line = true;
      return;
    }
  }
}

bool BoardState::MainLineIdle() const {
  for (const Waiter* waiter : waiters) {
    const uint64_t now = waiter->uart != nullptr ? waiter->uart->transmitter_changes() : delivered;
    if (now == waiter->seen) return true;
  }
  return false;
}

}  // namespace pc
