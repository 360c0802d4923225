// SPDX-License-Identifier: GPL-2.0-or-later
// The alarm clock on Linux: a timer descriptor re-armed without waking the sleeper, and an
// event descriptor for Wake.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/host/system/alarm.h"

namespace pc {

void SharpenTimedWaits() {
  prctl(PR_SET_TIMERSLACK, 1000UL);
}

Alarm::Alarm()
    : timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)),
      event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Alarm::~Alarm() {
  if (timer_ >= 0) ::close(static_cast<int>(timer_));
  if (event_ >= 0) ::close(static_cast<int>(event_));
}

void Alarm::SetDeadline(TimePoint when) {
  // The steady clock is CLOCK_MONOTONIC; a zero value disarms the timer.
  itimerspec setting{};
  if (when != TimePoint::max()) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    setting.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    setting.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0) setting.it_value.tv_nsec = 1;
  }
  timerfd_settime(static_cast<int>(timer_), TFD_TIMER_ABSTIME, &setting, nullptr);
}

void Alarm::Wake() {
  const uint64_t one = 1;
  while (::write(static_cast<int>(event_), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Alarm::Sleep() {
  pollfd fds[2] = {{static_cast<int>(timer_), POLLIN, 0}, {static_cast<int>(event_), POLLIN, 0}};
  if (::poll(fds, 2, -1) < 0) return;
  uint64_t count = 0;
  if (fds[0].revents & POLLIN) (void)!::read(static_cast<int>(timer_), &count, sizeof count);
  if (fds[1].revents & POLLIN) (void)!::read(static_cast<int>(event_), &count, sizeof count);
}

}  // namespace pc
