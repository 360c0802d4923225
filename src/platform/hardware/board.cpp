// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC's serial side: port decoding, the 8259, interrupt delivery, timer and clock.
#include "platform/emulated_pc.h"

#include <pthread.h>

#include <algorithm>

#include "platform/bios.h"

namespace {

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kTimerVector = 0x1C;
constexpr int kLineStatus = 5;
// COM1 (index 0) is IRQ 4, COM2 (index 1) IRQ 3.
constexpr int kIrqOf[2] = {4, 3};

thread_local bool on_platform_thread = false;

}  // namespace

EmulatedPc& EmulatedPc::Get() {
  // Never destroyed: the platform thread may still run while the process ends.
  static EmulatedPc* const pc = new EmulatedPc;
  return *pc;
}

EmulatedPc::EmulatedPc() : epoch_(std::chrono::steady_clock::now()) {
  for (int v = 0; v < 256; ++v) vectors_[v].store(DefaultVector(static_cast<uint8_t>(v)));
}

Nanos EmulatedPc::TimeNow() const {
  if (mode_ != ClockMode::kReal) return virtual_now_;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              epoch_)
      .count();
}

Nanos EmulatedPc::Now() {
  std::lock_guard lock(mutex_);
  return TimeNow();
}

Nanos EmulatedPc::TickTime(uint64_t index) const {
  return tick_origin_ + static_cast<Nanos>(index) * kTickPeriodNs;
}

Uart* EmulatedPc::UartAt(uint16_t port, int& offset) {
  if (port >= 0x3F8 && port <= 0x3FF) {
    offset = port - 0x3F8;
    return &uarts_[0];
  }
  if (port >= 0x2F8 && port <= 0x2FF) {
    offset = port - 0x2F8;
    return &uarts_[1];
  }
  return nullptr;
}

uint8_t EmulatedPc::In(uint16_t port) {
  std::unique_lock lock(mutex_);
  int offset = 0;
  if (Uart* uart = UartAt(port, offset)) {
    uint8_t value = uart->Read(offset, TimeNow());
    if (offset == kLineStatus && (value & 0x20) == 0) value = WaitForTransmitter(lock, *uart);
    if (offset != kLineStatus) WakePlatform();
    return value;
  }
  if (port == kPicMask) return pic_mask_;
  if (port == kPicCommand) return pic_in_service_;
  return 0xFF;
}

void EmulatedPc::Out(uint16_t port, uint8_t value) {
  std::unique_lock lock(mutex_);
  int offset = 0;
  if (Uart* uart = UartAt(port, offset)) {
    uart->Write(offset, value, TimeNow());
  } else if (port == kPicMask) {
    pic_mask_ = value;
  } else if (port == kPicCommand) {
    if ((value & 0xE0) == 0x20) {
      // Non-specific EOI: the highest-priority interrupt in service ends.
      pic_in_service_ &= static_cast<uint8_t>(pic_in_service_ - 1);
    } else if ((value & 0xE0) == 0x60) {
      pic_in_service_ &= static_cast<uint8_t>(~(1u << (value & 7)));
    }
  } else {
    return;
  }
  WakePlatform();
}

void EmulatedPc::WakePlatform() {
  if (!platform_waiting_) return;
  // Only what cannot wait for the platform thread's next wake-up: an earlier timed event, or
  // an interrupt that could be delivered now.
  const bool sooner = mode_ == ClockMode::kReal && NextEvent() < platform_deadline_;
  if (sooner || (interrupts_enabled_ && !handler_running_ && RequestPending())) {
    platform_cv_.notify_one();
  }
}

uint8_t EmulatedPc::WaitForTransmitter(std::unique_lock<std::mutex>& lock, Uart& uart) {
  const Nanos free_at = uart.HoldingFreeTime();
  if (on_platform_thread) {
    // Inside a handler nothing else can move time on: let it pass here.
    if (mode_ == ClockMode::kReal) {
      lock.unlock();
      std::this_thread::sleep_until(epoch_ + std::chrono::nanoseconds(free_at));
      lock.lock();
    } else {
      virtual_now_ = std::max(virtual_now_, free_at);
    }
    return uart.Read(kLineStatus, TimeNow());
  }
  if (mode_ == ClockMode::kManual) return uart.Read(kLineStatus, TimeNow());
  const uint64_t generation = generation_;
  Waiter waiter{&uart, uart.transmitter_changes()};
  auto woken = [&] {
    return uart.transmitter_changes() != waiter.seen || generation_ != generation;
  };
  waiters_.push_back(&waiter);
  if (mode_ == ClockMode::kReal) {
    changed_.wait_until(lock, epoch_ + std::chrono::nanoseconds(free_at), woken);
  } else {
    platform_cv_.notify_one();
    changed_.wait(lock, woken);
  }
  waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
  return uart.Read(kLineStatus, TimeNow());
}

void EmulatedPc::Disable() {
  if (on_platform_thread) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !handler_running_; });
  interrupts_enabled_ = false;
}

void EmulatedPc::Enable() {
  if (on_platform_thread) return;
  std::lock_guard lock(mutex_);
  interrupts_enabled_ = true;
  WakePlatform();
}

void EmulatedPc::Halt() {
  if (on_platform_thread) return;
  std::unique_lock lock(mutex_);
  if (delivered_ == halt_seen_) {
    const uint64_t generation = generation_;
    Waiter waiter{nullptr, delivered_};
    waiters_.push_back(&waiter);
    if (mode_ == ClockMode::kVirtual) platform_cv_.notify_one();
    // With interrupts disabled nothing is delivered: a request that waits ends the halt.
    changed_.wait(lock, [&] {
      return delivered_ != waiter.seen || generation_ != generation ||
             (!interrupts_enabled_ && RequestPending());
    });
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
  }
  halt_seen_ = delivered_;
}

void EmulatedPc::CallAsInterrupt(InterruptHandler handler, Registers& regs) {
  if (handler == nullptr) return;
  if (on_platform_thread) {
    handler(regs);
    return;
  }
  bool was_enabled = false;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !handler_running_; });
    was_enabled = interrupts_enabled_;
    interrupts_enabled_ = false;
  }
  handler(regs);
  std::lock_guard lock(mutex_);
  interrupts_enabled_ = was_enabled;
  WakePlatform();
}

int EmulatedPc::PickIrq() const {
  // IRQ 3 (COM2) before IRQ 4 (COM1), each only while nothing of its priority or higher is in
  // service.
  for (int index : {1, 0}) {
    const int irq = kIrqOf[index];
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    if (uarts_[index].InterruptRequest() && (pic_mask_ & bit) == 0 &&
        (pic_in_service_ & ((bit << 1) - 1)) == 0) {
      return irq;
    }
  }
  return -1;
}

bool EmulatedPc::RequestPending() const {
  return (tick_pending_ && (pic_mask_ & 0x01) == 0) || PickIrq() >= 0;
}

bool EmulatedPc::DeliverOne(std::unique_lock<std::mutex>& lock) {
  if (!interrupts_enabled_ || handler_running_) return false;
  uint8_t vector = 0;
  if (tick_pending_ && (pic_mask_ & 0x01) == 0) {
    tick_pending_ = false;
    vector = kTimerVector;
  } else if (const int irq = PickIrq(); irq >= 0) {
    pic_in_service_ |= static_cast<uint8_t>(1u << irq);
    vector = static_cast<uint8_t>(8 + irq);
  } else {
    return false;
  }
  const InterruptHandler handler = vectors_[vector].load();
  handler_running_ = true;
  lock.unlock();
  Registers regs;
  if (handler != nullptr) handler(regs);
  lock.lock();
  handler_running_ = false;
  ++delivered_;
  changed_.notify_all();
  return true;
}

Nanos EmulatedPc::NextEvent() const {
  Nanos next = running_ ? TickTime(next_tick_) : kNever;
  for (const Uart& uart : uarts_) {
    next = std::min(next, uart.NextReceiverEvent());
    if (TransmitterNeedsPlatform(uart)) next = std::min(next, uart.NextTransmitterEvent());
  }
  return next;
}

bool EmulatedPc::TransmitterNeedsPlatform(const Uart& uart) const {
  // Machine time moves from event to event: every one counts. In real time only a line that
  // wants to hear of each character's end does; the rest of the transmitter's state follows
  // from the time whenever it is looked at.
  if (mode_ != ClockMode::kReal) return true;
  return uart.line() != nullptr && uart.line()->WantsCharacterSent();
}

void EmulatedPc::StepTo(Nanos when) {
  for (Uart& uart : uarts_) uart.CatchUp(when);
  if (running_ && TickTime(next_tick_) <= when) {
    tick_pending_ = true;
    ++next_tick_;
  }
  // Wake the main line where its wait is over: the transmitter it waits for has moved, or it
  // halted with interrupts disabled and a request now waits.
  for (const Waiter* waiter : waiters_) {
    const bool over = waiter->uart != nullptr ? waiter->uart->transmitter_changes() != waiter->seen
                                              : !interrupts_enabled_ && RequestPending();
    if (over) {
      changed_.notify_all();
      return;
    }
  }
}

bool EmulatedPc::MainLineIdle() const {
  for (const Waiter* waiter : waiters_) {
    const uint64_t now = waiter->uart != nullptr ? waiter->uart->transmitter_changes() : delivered_;
    if (now == waiter->seen) return true;
  }
  return false;
}

void EmulatedPc::Run() {
  pthread_setname_np(pthread_self(), "fqm-machine");
  on_platform_thread = true;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (DeliverOne(lock)) continue;
    const Nanos now = TimeNow();
    const Nanos next = NextEvent();
    if (next <= now) {
      StepTo(next);
      continue;
    }
    if (mode_ == ClockMode::kReal) {
      platform_deadline_ = next;
      platform_waiting_ = true;
      platform_cv_.wait_until(lock, epoch_ + std::chrono::nanoseconds(next));
      platform_waiting_ = false;
      continue;
    }
    if (advance_target_ > virtual_now_) {
      virtual_now_ = std::min(next, advance_target_);
      continue;
    }
    if (mode_ == ClockMode::kVirtual && MainLineIdle()) {
      virtual_now_ = next;
      continue;
    }
    ++settled_;
    changed_.notify_all();
    platform_deadline_ = kNever;
    platform_waiting_ = true;
    platform_cv_.wait(lock);
    platform_waiting_ = false;
  }
}

void EmulatedPc::Start() {
  std::lock_guard lock(mutex_);
  if (running_) return;
  running_ = true;
  stop_ = false;
  tick_origin_ = TimeNow();
  next_tick_ = 1;
  thread_ = std::thread(&EmulatedPc::Run, this);
}

void EmulatedPc::StopThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    platform_cv_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

void EmulatedPc::Attach(int index, std::unique_ptr<SerialLine> line) {
  std::unique_ptr<SerialLine> old;
  {
    std::lock_guard lock(mutex_);
    old = std::move(lines_[index]);
    lines_[index] = std::move(line);
    uarts_[index].SetLine(lines_[index].get());
    platform_cv_.notify_one();
  }
  if (old) old->Shutdown();
}

std::string EmulatedPc::Describe(int index) {
  std::lock_guard lock(mutex_);
  return lines_[index] ? lines_[index]->Description() : std::string("nothing");
}

void EmulatedPc::Received(SerialLine* line, const uint8_t* bytes, size_t count) {
  std::lock_guard lock(mutex_);
  for (int index = 0; index < 2; ++index) {
    if (lines_[index].get() != line) continue;
    const Nanos now = TimeNow();
    for (size_t i = 0; i < count; ++i) uarts_[index].QueueReceived(bytes[i], now);
    platform_cv_.notify_one();
  }
}

void EmulatedPc::Inject(int index, const uint8_t* bytes, size_t count) {
  std::lock_guard lock(mutex_);
  const Nanos now = TimeNow();
  for (size_t i = 0; i < count; ++i) uarts_[index].QueueReceived(bytes[i], now);
  platform_cv_.notify_one();
}

Nanos EmulatedPc::CharacterTime(int index) {
  std::lock_guard lock(mutex_);
  return uarts_[index].CharacterTime();
}

std::vector<uint8_t> EmulatedPc::TakeSent(int index) {
  std::lock_guard lock(mutex_);
  uarts_[index].CatchUp(TimeNow());
  return uarts_[index].TakeSent();
}

void EmulatedPc::Reset() {
  StopThread();
  for (int index = 0; index < 2; ++index) Attach(index, nullptr);
  std::lock_guard lock(mutex_);
  for (Uart& uart : uarts_) uart.Reset();
  for (int v = 0; v < 256; ++v) vectors_[v].store(DefaultVector(static_cast<uint8_t>(v)));
  pic_mask_ = 0xB8;
  pic_in_service_ = 0;
  interrupts_enabled_ = true;
  handler_running_ = false;
  delivered_ = 0;
  halt_seen_ = 0;
  tick_pending_ = false;
  next_tick_ = 1;
  tick_origin_ = 0;
  mode_ = ClockMode::kReal;
  epoch_ = std::chrono::steady_clock::now();
  virtual_now_ = 0;
  advance_target_ = 0;
  ++generation_;
  running_ = false;
  stop_ = false;
  platform_waiting_ = false;
  changed_.notify_all();
}

void EmulatedPc::SetClockMode(ClockMode mode) {
  std::lock_guard lock(mutex_);
  if (mode == mode_) return;
  const Nanos now = TimeNow();
  if (mode == ClockMode::kReal) {
    // Real time goes on from the machine time reached.
    epoch_ = std::chrono::steady_clock::now() - std::chrono::nanoseconds(now);
  } else {
    // A machine not yet started begins at time 0.
    virtual_now_ = running_ ? now : 0;
    advance_target_ = virtual_now_;
  }
  mode_ = mode;
  platform_cv_.notify_one();
}

void EmulatedPc::Advance(Nanos duration) {
  if (on_platform_thread || duration <= 0) return;
  std::unique_lock lock(mutex_);
  if (mode_ == ClockMode::kReal) return;
  if (!running_) {
    virtual_now_ += duration;
    for (Uart& uart : uarts_) uart.CatchUp(virtual_now_);
    return;
  }
  advance_target_ = virtual_now_ + duration;
  const uint64_t settled = settled_;
  platform_cv_.notify_one();
  changed_.wait(lock, [&] { return settled_ != settled && virtual_now_ >= advance_target_; });
}
