// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's wait on Linux: one timer descriptor, an event descriptor per sleeper and an
// epoll set per sleeper. The timer and the lines are in both sets as exclusive waits, the main
// line's set first: the kernel wakes the first set that has a sleeper in it, so a halted main
// line takes what it waits for without the platform thread waking too.
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/host/system/alarm.h"

namespace pc {

namespace {

constexpr uint32_t kTimerTag = 64, kWakeTag = 65;

int Fd(intptr_t value) {
  return static_cast<int>(value);
}

void Add(intptr_t set, intptr_t fd, uint32_t tag, bool exclusive) {
  epoll_event event{};
  event.events = EPOLLIN | (exclusive ? EPOLLEXCLUSIVE : 0u);
  event.data.u32 = tag;
  epoll_ctl(Fd(set), EPOLL_CTL_ADD, Fd(fd), &event);
}

}  // namespace

const bool Alarm::kSharedWatch = true;

void SharpenTimedWaits() {
  prctl(PR_SET_TIMERSLACK, 1000UL);
}

Alarm::Alarm() {
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  for (const Sleeper who : {kMainLine, kPlatform}) {
    wake_[who] = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sets_[who] = epoll_create1(EPOLL_CLOEXEC);
    Add(sets_[who], wake_[who], kWakeTag, false);
    Add(sets_[who], timer_, kTimerTag, true);
  }
}

Alarm::~Alarm() {
  for (const intptr_t fd : {timer_, wake_[0], wake_[1], sets_[0], sets_[1]}) {
    if (fd >= 0) ::close(Fd(fd));
  }
}

void Alarm::SetDeadline(TimePoint when) {
  if (when == armed_) return;
  armed_ = when;
  // The steady clock is CLOCK_MONOTONIC; a zero value disarms the timer.
  itimerspec setting{};
  if (when != TimePoint::max()) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    setting.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    setting.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0) setting.it_value.tv_nsec = 1;
  }
  timerfd_settime(Fd(timer_), TFD_TIMER_ABSTIME, &setting, nullptr);
}

void Alarm::Wake(Sleeper who) {
  const uint64_t one = 1;
  while (::write(Fd(wake_[who]), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Alarm::Watch(Handle handle, int tag) {
  // The main line's set first: its exclusive wait comes first in the handle's queue.
  for (const Sleeper who : {kMainLine, kPlatform}) {
    Add(sets_[who], handle, static_cast<uint32_t>(tag), true);
  }
}

void Alarm::Unwatch(Handle handle) {
  for (const intptr_t set : sets_) epoll_ctl(Fd(set), EPOLL_CTL_DEL, Fd(handle), nullptr);
}

uint32_t Alarm::Sleep(Sleeper who, bool /*watch*/) {
  // Both sets always hold the timer and the lines: the kernel picks the waiter.
  epoll_event events[8];
  const int count = epoll_wait(Fd(sets_[who]), events, 8, -1);
  if (count < 0 && errno != EINTR) {
    // No set to wait in (the process had no descriptor left for it): a short sleep, so that
    // the loop never spins.
    const timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  uint32_t ready = 0;
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t tag = events[i].data.u32;
    if (tag == kTimerTag) {
      if (::read(Fd(timer_), &value, sizeof value) > 0) ready |= kRang;
    } else if (tag == kWakeTag) {
      (void)!::read(Fd(wake_[who]), &value, sizeof value);
    } else if (tag < 31) {
      ready |= 1u << tag;
    }
  }
  return ready;
}

}  // namespace pc
