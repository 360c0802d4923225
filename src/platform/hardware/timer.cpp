// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's clock and the timer tick.
#include "platform/hardware/timer.h"

namespace pc {

void Clock::Reset() {
  mode_ = MachineClock::kReal;
  epoch_ = std::chrono::steady_clock::now();
  virtual_now_ = 0;
  advance_target_ = 0;
}

Nanos Clock::Now() const {
  if (mode_ != MachineClock::kReal) return virtual_now_;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              epoch_)
      .count();
}

void Clock::SetMode(MachineClock mode, bool started) {
  if (mode == mode_) return;
  // Read before mode_ changes, since Now() picks its source by it.
  const Nanos now = Now();
  if (mode == MachineClock::kReal) {
    // At machine time 5 s the epoch becomes 5 s ago.
    epoch_ = std::chrono::steady_clock::now() - std::chrono::nanoseconds(now);
  } else {
    virtual_now_ = started ? now : 0;
    advance_target_ = virtual_now_;
  }
  mode_ = mode;
}

void Timer::CatchUp(Nanos when) {
  // At most one tick a call: a second one already due waits for the next call.
  if (running_ && TickTime(next_) <= when) {
    pending_ = true;
    ++next_;
  }
}

void Timer::Resume(Nanos now) {
  // First tick due at 55 ms, last look at 50, now 1000: origin_ moves by 950, so that tick falls
  // due at 1005.
  if (running_ && now - TickTime(next_) > kStallTicks * kTickPeriodNs) origin_ += now - seen_;
  seen_ = now;
}

}  // namespace pc
