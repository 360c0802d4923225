// SPDX-License-Identifier: GPL-2.0-or-later
// The board's clock as tests drive it: the kind of time, and machine time moved on.
#include <mutex>

#include "platform/hardware/board.h"

namespace pc {

void Board::SetClockMode(MachineClock mode) {
  {
    std::lock_guard lock(mutex_);
    clock_.SetMode(mode, running_);
  }
  alarm_.Wake();
}

void Board::Advance(Nanos duration) {
  if (OnPlatformThread() || duration <= 0) return;
  std::unique_lock lock(mutex_);
  if (clock_.real()) return;
  const Nanos target = clock_.Now() + duration;
  if (!running_) {
    clock_.MoveTo(target);
    for (ComPort& com : ports_) com.uart().CatchUp(target);
    return;
  }
  clock_.SetTarget(target);
  const uint64_t settled = settled_;
  alarm_.Wake();
  changed_.wait(lock, [&] { return settled_ != settled && clock_.Now() >= clock_.target(); });
}

}  // namespace pc
