// SPDX-License-Identifier: GPL-2.0-or-later
// The platform thread's alarm clock: it sleeps until a deadline or until woken. Moving the
// deadline does not wake the sleeper (on Linux a timer file descriptor is simply re-armed), so
// an event that comes due sooner costs no extra wake-up: the sleeper wakes once, when it is due.
#pragma once
#include <chrono>
#include <cstdint>

namespace pc {

// Timed waits of the calling thread, and of the threads it starts from now on, end within a
// microsecond of their deadline instead of the host's default slack (50 us on Linux), which
// would add up to a good part of a character time per exchange.
void SharpenTimedWaits();

class Alarm {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  Alarm();
  ~Alarm();
  Alarm(const Alarm&) = delete;
  Alarm& operator=(const Alarm&) = delete;

  // When the sleep ends by itself (TimePoint::max(): never). Takes effect on a sleep in
  // progress too.
  void SetDeadline(TimePoint when);
  // Ends the sleep in progress, or else the next one, at once.
  void Wake();
  // Sleeps until the deadline has passed or Wake was called; may return early.
  void Sleep();

 private:
  // Linux: a timer and an event descriptor; Windows: a waitable timer and an event handle.
  intptr_t timer_ = -1;
  intptr_t event_ = -1;
};

}  // namespace pc
