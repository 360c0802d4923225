// SPDX-License-Identifier: GPL-2.0-or-later
// The alarm clock: a timer and an event descriptor on Linux, a waitable timer and an event on
// Windows, a condition variable elsewhere.
#include "platform/hardware/alarm.h"

#ifdef __linux__
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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
  if (fds[0].revents & POLLIN) (void)!::read(timer_, &count, sizeof count);
  if (fds[1].revents & POLLIN) (void)!::read(event_, &count, sizeof count);
}

#elif defined(_WIN32)
#include <windows.h>

#include <algorithm>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// Windows' own timer resolution is raised for the whole process by the machine's start-up.
void SharpenTimedWaits() {}

// A waitable timer (high resolution where Windows offers it) re-armed without waking the
// sleeper, as a timer descriptor on Linux, and an event for Wake.
Alarm::Alarm()
    : timer_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS)),
      event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  if (timer_ == nullptr) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

Alarm::~Alarm() {
  if (timer_ != nullptr) CloseHandle(timer_);
  if (event_ != nullptr) CloseHandle(event_);
}

void Alarm::SetDeadline(TimePoint when) {
  if (when == TimePoint::max()) {
    CancelWaitableTimer(timer_);
    return;
  }
  // Relative, in 100 ns units: the steady clock is not the system time an absolute one takes.
  const auto left =
      std::chrono::duration_cast<std::chrono::nanoseconds>(when - std::chrono::steady_clock::now());
  LARGE_INTEGER due;
  due.QuadPart = -std::max<LONGLONG>(1, left.count() / 100);
  SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
}

void Alarm::Wake() {
  SetEvent(event_);
}

void Alarm::Sleep() {
  const HANDLE handles[2] = {timer_, event_};
  WaitForMultipleObjects(2, handles, FALSE, INFINITE);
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
  if (!woken_ && deadline_ == TimePoint::max()) {
    changed_.wait(lock);
  } else if (!woken_) {
    changed_.wait_until(lock, deadline_);
  }
  woken_ = false;
}

#endif
