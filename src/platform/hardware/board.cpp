// SPDX-License-Identifier: GPL-2.0-or-later
// The board: port decoding, interrupt delivery, the CPU's interrupt flag, the platform thread.
#include "platform/hardware/board.h"

#include <pthread.h>

#include <algorithm>

namespace pc {

namespace {

constexpr uint8_t kTimerVector = 0x1C;
constexpr int kLineStatus = 5;

thread_local bool on_platform_thread = false;

}  // namespace

bool Board::OnPlatformThread() {
  return on_platform_thread;
}

Board::~Board() {
  StopThread();
  for (int index = 0; index < 2; ++index) Attach(index, nullptr);
}

Uart* Board::UartAt(uint16_t port, int& offset) {
  for (ComPort& com : ports_) {
    if (com.Decodes(port, offset)) return &com.uart();
  }
  return nullptr;
}

uint8_t Board::In(uint16_t port) {
  std::unique_lock lock(mutex_);
  int offset = 0;
  if (Uart* uart = UartAt(port, offset)) {
    uint8_t value = uart->Read(offset, clock_.Now());
    if (offset == kLineStatus && (value & 0x20) == 0) {
      // The error bits were cleared by the first read: they stay in what the program sees.
      value = static_cast<uint8_t>(WaitForTransmitter(lock, *uart) | (value & 0x1E));
    }
    if (offset != kLineStatus) WakePlatform();
    ServeRequests(lock);
    Release(lock);
    return value;
  }
  if (Pic::Decodes(port)) return pic_.Read(port);
  return 0xFF;
}

void Board::Out(uint16_t port, uint8_t value) {
  std::unique_lock lock(mutex_);
  int offset = 0;
  if (Uart* uart = UartAt(port, offset)) {
    uart->Write(offset, value, clock_.Now());
  } else if (Pic::Decodes(port)) {
    pic_.Write(port, value);
  } else {
    return;
  }
  WakePlatform();
  Release(lock);
}

void Board::ServeRequests(std::unique_lock<std::mutex>& lock) {
  if (on_platform_thread || !running_ || !interrupts_enabled_ || !RequestPending()) return;
  const uint64_t seen = delivered_, generation = generation_;
  lock.unlock();
  alarm_.Wake();
  lock.lock();
  changed_.wait(lock, [&] {
    return delivered_ != seen || generation_ != generation || !interrupts_enabled_ ||
           !RequestPending();
  });
}

void Board::WakePlatform() {
  if (!platform_waiting_) return;
  // Only what cannot wait for the platform thread's next wake-up: an interrupt that could be
  // delivered now wakes it; an earlier timed event just brings its alarm forward.
  if (interrupts_enabled_ && !handler_running_ && RequestPending()) {
    wake_platform_ = true;
  } else if (clock_.real()) {
    if (const Nanos next = NextEvent(); next < platform_deadline_) {
      platform_deadline_ = next;
      alarm_.SetDeadline(clock_.HostTime(next));
    }
  }
}

void Board::Release(std::unique_lock<std::mutex>& lock) {
  const bool platform = wake_platform_, main_line = wake_main_line_;
  wake_platform_ = wake_main_line_ = false;
  lock.unlock();
  if (platform) alarm_.Wake();
  if (main_line) changed_.notify_all();
}

uint8_t Board::WaitForTransmitter(std::unique_lock<std::mutex>& lock, Uart& uart) {
  const Nanos free_at = uart.HoldingFreeTime();
  if (on_platform_thread) {
    // Inside a handler nothing else can move time on: let it pass here.
    if (clock_.real()) {
      lock.unlock();
      HostSleepUntil(clock_.HostTime(free_at));
      lock.lock();
    } else {
      clock_.MoveTo(free_at);
    }
    return uart.Read(kLineStatus, clock_.Now());
  }
  if (clock_.mode() == MachineClock::kManual) return uart.Read(kLineStatus, clock_.Now());
  const uint64_t generation = generation_;
  Waiter waiter{&uart, uart.transmitter_changes()};
  auto woken = [&] {
    return uart.transmitter_changes() != waiter.seen || generation_ != generation;
  };
  waiters_.push_back(&waiter);
  if (clock_.real()) {
    changed_.wait_until(lock, clock_.HostTime(free_at), woken);
  } else {
    alarm_.Wake();
    changed_.wait(lock, woken);
  }
  waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
  return uart.Read(kLineStatus, clock_.Now());
}

void Board::Disable() {
  if (on_platform_thread) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !handler_running_; });
  interrupts_enabled_ = false;
}

void Board::Enable() {
  if (on_platform_thread) return;
  std::unique_lock lock(mutex_);
  interrupts_enabled_ = true;
  WakePlatform();
  Release(lock);
}

void Board::Halt() {
  if (on_platform_thread) return;
  std::unique_lock lock(mutex_);
  if (delivered_ == halt_seen_) {
    const uint64_t generation = generation_;
    Waiter waiter{nullptr, delivered_};
    waiters_.push_back(&waiter);
    if (clock_.mode() == MachineClock::kVirtual) alarm_.Wake();
    // With interrupts disabled nothing is delivered: a request that waits ends the halt.
    changed_.wait(lock, [&] {
      return delivered_ != waiter.seen || generation_ != generation ||
             (!interrupts_enabled_ && RequestPending());
    });
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
  }
  halt_seen_ = delivered_;
}

void Board::CallAsInterrupt(InterruptHandler handler, Registers& regs) {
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
  std::unique_lock lock(mutex_);
  interrupts_enabled_ = was_enabled;
  WakePlatform();
  Release(lock);
}

int Board::PickIrq() const {
  uint8_t requests = 0;
  for (const ComPort& com : ports_) {
    if (com.uart().InterruptRequest()) requests |= static_cast<uint8_t>(1u << com.irq());
  }
  return pic_.Pick(requests);
}

bool Board::RequestPending() const {
  return (timer_.pending() && !pic_.Masked(0)) || PickIrq() >= 0;
}

bool Board::DeliverOne(std::unique_lock<std::mutex>& lock) {
  if (!interrupts_enabled_ || handler_running_) return false;
  uint8_t vector = 0;
  if (timer_.pending() && !pic_.Masked(0)) {
    // The tick reaches the BIOS timer hook directly; it needs no end-of-interrupt.
    timer_.Acknowledge();
    vector = kTimerVector;
  } else if (const int irq = PickIrq(); irq >= 0) {
    pic_.Acknowledge(irq);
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
  wake_main_line_ = true;
  return true;
}

Nanos Board::NextEvent() const {
  Nanos next = timer_.NextTick();
  for (const ComPort& com : ports_) {
    const Uart& uart = com.uart();
    next = std::min(next, uart.NextReceiverEvent());
    if (TransmitterNeedsPlatform(uart)) next = std::min(next, uart.NextTransmitterEvent());
  }
  return next;
}

bool Board::TransmitterNeedsPlatform(const Uart& uart) const {
  // Machine time moves from event to event: every one counts. In real time only a line that
  // wants to hear of each character's end does; the rest of the transmitter's state follows
  // from the time whenever it is looked at.
  if (!clock_.real()) return true;
  return uart.line() != nullptr && uart.line()->WantsCharacterSent();
}

void Board::StepTo(Nanos when) {
  for (ComPort& com : ports_) com.uart().CatchUp(when);
  timer_.CatchUp(when);
  // Wake the main line where its wait is over: the transmitter it waits for has moved, or it
  // halted with interrupts disabled and a request now waits.
  for (const Waiter* waiter : waiters_) {
    const bool over = waiter->uart != nullptr ? waiter->uart->transmitter_changes() != waiter->seen
                                              : !interrupts_enabled_ && RequestPending();
    if (over) {
      wake_main_line_ = true;
      return;
    }
  }
}

bool Board::MainLineIdle() const {
  for (const Waiter* waiter : waiters_) {
    const uint64_t now = waiter->uart != nullptr ? waiter->uart->transmitter_changes() : delivered_;
    if (now == waiter->seen) return true;
  }
  return false;
}

void Board::Run() {
  pthread_setname_np(pthread_self(), "fqm-machine");
  on_platform_thread = true;
  std::unique_lock lock(mutex_);
  // The main line is woken as this thread goes to sleep (see Sleep), when it finds the lock
  // free: not after each delivery or step, when it would only wait for the lock.
  while (!stop_) {
    if (DeliverOne(lock)) continue;
    const Nanos now = clock_.Now();
    timer_.Resume(now);
    const Nanos next = NextEvent();
    if (next <= now) {
      StepTo(next);
      continue;
    }
    if (clock_.real()) {
      platform_deadline_ = next;
      alarm_.SetDeadline(next == kNever ? Alarm::TimePoint::max() : clock_.HostTime(next));
      Sleep(lock);
      continue;
    }
    if (clock_.target() > now) {
      clock_.MoveTo(std::min(next, clock_.target()));
      continue;
    }
    if (clock_.mode() == MachineClock::kVirtual && MainLineIdle()) {
      clock_.MoveTo(next);
      continue;
    }
    ++settled_;
    wake_main_line_ = true;
    platform_deadline_ = kNever;
    alarm_.SetDeadline(Alarm::TimePoint::max());
    Sleep(lock);
  }
  Release(lock);
}

void Board::Sleep(std::unique_lock<std::mutex>& lock) {
  platform_waiting_ = true;
  Release(lock);
  alarm_.Sleep();
  lock.lock();
  platform_waiting_ = false;
}

void Board::Start() {
  std::lock_guard lock(mutex_);
  if (running_) return;
  // The machine's timed waits (the transmitter, the answer, Delay) follow each other on the
  // line; the main line and the platform thread started here wait sharply.
  SharpenTimedWaits();
  running_ = true;
  stop_ = false;
  timer_.Start(clock_.Now());
  thread_ = std::thread(&Board::Run, this);
}

void Board::StopThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  alarm_.Wake();
  if (thread_.joinable()) thread_.join();
}

void Board::Attach(int index, std::unique_ptr<SerialLine> line) {
  ComPort::Wiring old;
  {
    std::lock_guard lock(mutex_);
    old = ports_[index].Attach(std::move(line));
  }
  alarm_.Wake();
  if (old.line) old.line->Shutdown();
}

std::string Board::Describe(int index) {
  std::lock_guard lock(mutex_);
  return ports_[index].Describe();
}

void Board::LineReceived(int index, const SerialLine* line, const uint8_t* bytes, size_t count) {
  std::unique_lock lock(mutex_);
  // A line being replaced may still hand over a last few bytes: they are dropped.
  if (!ports_[index].Wired(line)) return;
  QueueNow(index, bytes, count, true);
  Release(lock);
}

void Board::QueueNow(int index, const uint8_t* bytes, size_t count, bool from_host) {
  const Nanos now = clock_.Now();
  Uart& uart = ports_[index].uart();
  void (Uart::*const queue)(uint8_t, Nanos) = from_host ? &Uart::HandOver : &Uart::QueueReceived;
  for (size_t i = 0; i < count; ++i) (uart.*queue)(bytes[i], now);
  wake_platform_ = true;
}

void Board::Inject(int index, const uint8_t* bytes, size_t count) {
  std::unique_lock lock(mutex_);
  QueueNow(index, bytes, count, false);
  Release(lock);
}

std::vector<uint8_t> Board::TakeSent(int index) {
  std::lock_guard lock(mutex_);
  ports_[index].uart().CatchUp(clock_.Now());
  return ports_[index].uart().TakeSent();
}

void Board::Reset() {
  StopThread();
  for (int index = 0; index < 2; ++index) Attach(index, nullptr);
  std::unique_lock lock(mutex_);
  for (ComPort& com : ports_) com.uart().Reset();
  for (auto& vector : vectors_) vector.store(nullptr);
  pic_.Reset();
  timer_.Reset();
  clock_.Reset();
  interrupts_enabled_ = true;
  handler_running_ = false;
  delivered_ = 0;
  halt_seen_ = 0;
  ++generation_;
  running_ = false;
  stop_ = false;
  platform_waiting_ = false;
  wake_platform_ = false;
  wake_main_line_ = false;
  lock.unlock();
  changed_.notify_all();
}

}  // namespace pc
