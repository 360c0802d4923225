// SPDX-License-Identifier: GPL-2.0-or-later
// The board's loop, its one wait, and the host lines read there.
#include "platform/hardware/machine_loop.h"

#include <pthread.h>

#include <algorithm>

namespace pc {

namespace {

// A wake-up this late for its event means the host stalled (or is badly loaded).
constexpr Nanos kLateWake = 1000000;

}  // namespace

void MachineLoop::WakePlatform() {
  if (!platform_waiting_) return;
  // Only what cannot wait for the platform thread's next wake-up: an interrupt that could be
  // delivered now wakes it; an earlier timed event just brings the alarm forward.
  if (board_.interrupts_enabled && !board_.handler_running && board_.RequestPending()) {
    wake_platform_ = true;
  } else if (board_.clock.real()) {
    if (const Nanos next = board_.NextEvent(); next < deadline_) Arm(next);
  }
}

void MachineLoop::Arm(Nanos when) {
  if (when == deadline_) return;
  deadline_ = when;
  alarm_.SetDeadline(when == kNever ? Alarm::TimePoint::max() : board_.clock.HostTime(when));
}

void MachineLoop::Release(std::unique_lock<std::mutex>& lock) {
  const bool platform = wake_platform_, main_line = board_.wake_main_line;
  const bool main_line_alarm = main_line && main_line_waiting_, changed = board_.line_changed;
  wake_platform_ = board_.wake_main_line = board_.line_changed = false;
  lock.unlock();
  if (platform) alarm_.Wake(Alarm::kPlatform);
  if (main_line_alarm) alarm_.Wake(Alarm::kMainLine);
  if (main_line) board_.changed.notify_all();
  if (void (*hook)(Machine&) = board_.line_change_hook.load(); changed && hook != nullptr) {
    hook(*board_.machine);
  }
}

void MachineLoop::HaltOnLines(std::unique_lock<std::mutex>& lock) {
  const uint64_t seen = board_.delivered, generation = board_.generation;
  // Where one sleeper watches at a time, the platform thread hands the watch over for the
  // halt and takes it back after.
  main_line_halted_ = true;
  if (!Alarm::kSharedWatch && platform_waiting_ && platform_watching_) wake_platform_ = true;
  for (;;) {
    RunDue(lock);
    if (board_.delivered != seen || board_.generation != generation || !board_.running ||
        (!board_.interrupts_enabled && board_.RequestPending())) {
      main_line_halted_ = false;
      if (!Alarm::kSharedWatch && platform_waiting_ && !platform_watching_) wake_platform_ = true;
      return;
    }
    Arm(board_.NextEvent());
    // A line's upkeep is the platform thread's, which the halted main line keeps asleep.
    if (platform_waiting_ && UpkeepDue()) wake_platform_ = true;
    Sleep(lock, Alarm::kMainLine);
  }
}

void MachineLoop::RunDue(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (board_.DeliverOne(lock)) continue;
    const Nanos now = board_.clock.Now();
    board_.timer.Resume(now);
    const Nanos next = board_.NextEvent();
    if (next > now) return;
    board_.StepTo(next);
  }
}

void MachineLoop::Run() {
  pthread_setname_np(pthread_self(), "fqm-machine");
  BoardState::on_platform_thread = true;
  BoardState& b = board_;
  std::unique_lock lock(b.mutex);
  // The main line is woken as this thread goes to sleep (see Sleep), when it finds the lock
  // free: not after each delivery or step, when it would only wait for the lock.
  while (!stop_) {
    if (b.clock.real()) {
      RunDue(lock);
      if (Upkeep(lock)) continue;
      Arm(b.NextEvent());
      Sleep(lock, Alarm::kPlatform);
      continue;
    }
    // Machine time moves from event to event, as far as an Advance asks, or in virtual time
    // on to the next event while the main line waits.
    if (b.DeliverOne(lock)) continue;
    const Nanos now = b.clock.Now();
    const Nanos next = b.NextEvent();
    if (next <= now) {
      b.StepTo(next);
      continue;
    }
    if (b.clock.target() > now) {
      b.clock.MoveTo(std::min(next, b.clock.target()));
      continue;
    }
    if (b.clock.mode() == MachineClock::kVirtual && b.MainLineIdle()) {
      b.clock.MoveTo(next);
      continue;
    }
    ++b.settled;
    b.wake_main_line = true;
    Arm(kNever);
    Sleep(lock, Alarm::kPlatform);
  }
  Release(lock);
}

void MachineLoop::Sleep(std::unique_lock<std::mutex>& lock, Alarm::Sleeper who) {
  bool& waiting = who == Alarm::kPlatform ? platform_waiting_ : main_line_waiting_;
  const bool watch = who == Alarm::kMainLine || Alarm::kSharedWatch || !main_line_halted_;
  if (who == Alarm::kPlatform) platform_watching_ = watch;
  waiting = true;
  Release(lock);
  const uint32_t ready = alarm_.Sleep(who, watch);
  lock.lock();
  waiting = false;
  if (leave_wanted_[who]) {
    leave_wanted_[who] = false;
    board_.changed.notify_all();
  }
  if ((ready & Alarm::kRang) != 0) {
    alarm_.Spent();
    deadline_ = kNever;
  }
  TakeLines(ready);
}

void MachineLoop::TakeLines(uint32_t ready) {
  const Nanos now = board_.clock.Now();
  const bool late = board_.clock.real() && board_.NextEvent() < now - kLateWake;
  for (int index = 0; index < 2; ++index) {
    if ((ready & (1u << index)) == 0 && !(late && watched_[index] != -1)) continue;
    if (board_.ports[index].ReadLine(now)) board_.line_changed = true;
    Rewatch(index);
  }
  // After a stall what the lines delivered during it comes before the ticks due in it.
  if (late) {
    for (ComPort& com : board_.ports) com.uart().CatchUp(now);
  }
}

void MachineLoop::Rewatch(int index) {
  const SerialLine* line = board_.ports[index].line();
  const intptr_t handle = line != nullptr ? line->ReadHandle() : -1;
  if (handle == watched_[index]) return;
  if (watched_[index] != -1) alarm_.Unwatch(watched_[index]);
  if (handle != -1) alarm_.Watch(handle, index);
  watched_[index] = handle;
}

void MachineLoop::Unwired(std::unique_lock<std::mutex>& lock, const SerialLine* old,
                          bool was_watched) {
  // Nothing may still use the old line: not an upkeep without the lock, nor (where a wait on
  // a closed handle is undefined) a sleep that may hold its handle.
  board_.changed.wait(lock, [&] { return upkeeping_ == nullptr || upkeeping_ != old; });
  if (was_watched && !Alarm::kSharedWatch) {
    const bool platform = platform_waiting_ && platform_watching_;
    const bool main_line = main_line_waiting_;
    leave_wanted_[Alarm::kPlatform] = platform;
    leave_wanted_[Alarm::kMainLine] = main_line;
    if (platform) alarm_.Wake(Alarm::kPlatform);
    if (main_line) alarm_.Wake(Alarm::kMainLine);
    board_.changed.wait(lock, [&] {
      return (!leave_wanted_[Alarm::kPlatform] || !platform_waiting_) &&
             (!leave_wanted_[Alarm::kMainLine] || !main_line_waiting_);
    });
    leave_wanted_[Alarm::kPlatform] = leave_wanted_[Alarm::kMainLine] = false;
  }
  wake_platform_ = true;
}

bool MachineLoop::UpkeepDue() const {
  for (const ComPort& com : board_.ports) {
    if (com.line() != nullptr && com.line()->UpkeepDue()) return true;
  }
  return false;
}

bool MachineLoop::Upkeep(std::unique_lock<std::mutex>& lock) {
  for (int index = 0; index < 2; ++index) {
    SerialLine* line = board_.ports[index].line();
    if (line == nullptr || !line->UpkeepDue()) continue;
    upkeeping_ = line;
    lock.unlock();
    const bool changed = line->Upkeep();
    lock.lock();
    upkeeping_ = nullptr;
    board_.wake_main_line = true;  // a rewiring may wait for it
    board_.line_changed = board_.line_changed || changed;
    if (board_.ports[index].line() == line) Rewatch(index);
    return true;
  }
  return false;
}

void MachineLoop::Start() {
  // The machine's timed waits (the transmitter, the answer, Delay) follow each other on the
  // line; the main line and the platform thread started here wait sharply.
  SharpenTimedWaits();
  stop_ = false;
  thread_ = std::thread(&MachineLoop::Run, this);
}

void MachineLoop::Stop() {
  {
    std::lock_guard lock(board_.mutex);
    stop_ = true;
  }
  alarm_.Wake(Alarm::kPlatform);
  if (thread_.joinable()) thread_.join();
}

}  // namespace pc
