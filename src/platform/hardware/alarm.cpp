// SPDX-License-Identifier: GPL-2.0-or-later
// The alarm clock: a timer and an event descriptor on Linux, a condition variable elsewhere.
#include "platform/hardware/alarm.h"

#ifdef __linux__
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

// Lets one thread block in Sleep until a deadline passes or another thread calls Wake. A Wake that
// comes before Sleep is kept and ends the next one at once, and several before it count as one.
// Sleep gives no reason for returning and may end early, so its caller must look at its own state
// again and set the deadline anew.
void SharpenTimedWaits() {
  prctl(PR_SET_TIMERSLACK, 1000UL);
}

Alarm::Alarm()
    : timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)),
      event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Alarm::~Alarm() {
  if (timer_ >= 0) ::close(timer_);
  if (event_ >= 0) ::close(event_);
}

void Alarm::SetDeadline(TimePoint when) {
  // The steady clock is CLOCK_MONOTONIC; a zero value disarms the timer.
  itimerspec setting{};
  if (when != TimePoint::max()) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    // The time is split into seconds and a remainder: 2,500,000,000 ns becomes 2 s and 500,000,000
    // ns.
    setting.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    setting.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0) setting.it_value.tv_nsec = 1;
  }
  timerfd_settime(timer_, TFD_TIMER_ABSTIME, &setting, nullptr);
}

void Alarm::Wake() {
  const uint64_t one = 1;
  while (::write(event_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Alarm::Sleep() {
  pollfd fds[2] = {{timer_, POLLIN, 0}, {event_, POLLIN, 0}};
  if (::poll(fds, 2, -1) < 0) return;
  uint64_t count = 0;
  // Reading empties the descriptor; left readable, it would make the next poll return at once.
  if (fds[0].revents & POLLIN) (void)!::read(timer_, &count, sizeof count);
  if (fds[1].revents & POLLIN) (void)!::read(event_, &count, sizeof count);
}

#else

void SharpenTimedWaits() {}

Alarm::Alarm() = default;
Alarm::~Alarm() = default;

void Alarm::SetDeadline(TimePoint when) {
  {
    std::lock_guard lock(mutex_);
    deadline_ = when;
  }
  changed_.notify_one();
}

void Alarm::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  changed_.notify_one();
}

void Alarm::Sleep() {
  std::unique_lock lock(mutex_);
  // Tested under the mutex that Wake takes, so a Wake cannot slip in unnoticed between this test
  // and the wait.
  if (!woken_ && deadline_ == TimePoint::max()) {
    changed_.wait(lock);
  } else if (!woken_) {
    changed_.wait_until(lock, deadline_);
  }
  woken_ = false;
}

#endif
