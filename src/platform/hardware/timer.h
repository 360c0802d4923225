// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's time: a clock that is real time, or machine time that tests drive, and the
// timer channel that raises the BIOS tick from it. Plain state; the board locks around it.
#pragma once
#include <chrono>
#include <cstdint>

#include "platform/hardware/machine_clock.h"
#include "platform/hardware/serial_line.h"

namespace pc {

// The BIOS timer: 1193182 / 65536 Hz, to the nanosecond.
constexpr Nanos kTickPeriodNs = (65536LL * 1000000000LL + 1193182 / 2) / 1193182;

class Clock {
 public:
  Clock() { Reset(); }
  void Reset();

  MachineClock mode() const { return mode_; }
  bool real() const { return mode_ == MachineClock::kReal; }
  Nanos Now() const;
  // The host's time point for machine time `when` (real time).
  std::chrono::steady_clock::time_point HostTime(Nanos when) const {
    return epoch_ + std::chrono::nanoseconds(when);
  }
  // Real time goes on from the machine time reached; machine time starts where real time
  // stood, or at 0 when the machine has not started.
  void SetMode(MachineClock mode, bool started);

  // Machine time only: moves on to `when` (never back).
  void MoveTo(Nanos when) {
    if (when > virtual_now_) virtual_now_ = when;
  }
  // Machine time only: how far an Advance asked time to go.
  Nanos target() const { return advance_target_; }
  void SetTarget(Nanos when) { advance_target_ = when; }

 private:
  MachineClock mode_ = MachineClock::kReal;
  std::chrono::steady_clock::time_point epoch_;
  Nanos virtual_now_ = 0;
  Nanos advance_target_ = 0;
};

// A tick overdue by more than this many periods means the machine stood still (the process
// stopped and continued, the host suspended or stalled).
constexpr int kStallTicks = 3;

// Channel 0 of the timer, as the BIOS programs it: a tick every kTickPeriodNs from Start.
// Time that stood still is a pause: the ticks it missed are not delivered back to back.
class Timer {
 public:
  void Reset() { *this = Timer(); }
  void Start(Nanos now) {
    running_ = true;
    origin_ = now;
    seen_ = now;
    next_ = 1;
  }
  // When the next tick falls due; kNever while stopped.
  Nanos NextTick() const { return running_ ? TickTime(next_) : kNever; }
  // Raises the tick when its time has come by `when`.
  void CatchUp(Nanos when);
  // Looks at the time `now` before the ticks due are caught up. After a stall (the next tick
  // overdue by more than kStallTicks periods) the time since the clock was last looked at is
  // taken as a pause: every later tick moves on by it, so the next one falls due within a
  // period from now and the rest follow at the tick's own pace.
  void Resume(Nanos now);
  bool pending() const { return pending_; }
  void Acknowledge() { pending_ = false; }

 private:
  Nanos TickTime(uint64_t index) const {
    return origin_ + static_cast<Nanos>(index) * kTickPeriodNs;
  }

  bool running_ = false;
  bool pending_ = false;
  uint64_t next_ = 1;
  Nanos origin_ = 0;
  Nanos seen_ = 0;  // the time last looked at
};

}  // namespace pc
