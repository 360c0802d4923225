// SPDX-License-Identifier: GPL-2.0-or-later
// The alarm clock on Windows: a waitable timer and an event.
#include <windows.h>

#include <algorithm>

#include "platform/host/system/alarm.h"

namespace pc {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// Windows' own timer resolution is raised for the whole process by the machine's start-up.
void SharpenTimedWaits() {}

// The handles as the alarm keeps them.
static HANDLE Handle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

// A waitable timer (high resolution where Windows offers it) re-armed without waking the
// sleeper, as a timer descriptor on Linux, and an event for Wake.
Alarm::Alarm() {
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
  if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  timer_ = reinterpret_cast<intptr_t>(timer);
  event_ = reinterpret_cast<intptr_t>(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

Alarm::~Alarm() {
  if (Handle(timer_) != nullptr) CloseHandle(Handle(timer_));
  if (Handle(event_) != nullptr) CloseHandle(Handle(event_));
}

void Alarm::SetDeadline(TimePoint when) {
  if (when == TimePoint::max()) {
    CancelWaitableTimer(Handle(timer_));
    return;
  }
  // Relative, in 100 ns units: the steady clock is not the system time an absolute one takes.
  const auto left =
      std::chrono::duration_cast<std::chrono::nanoseconds>(when - std::chrono::steady_clock::now());
  LARGE_INTEGER due;
  due.QuadPart = -std::max<LONGLONG>(1, left.count() / 100);
  SetWaitableTimer(Handle(timer_), &due, 0, nullptr, nullptr, FALSE);
}

void Alarm::Wake() {
  SetEvent(Handle(event_));
}

void Alarm::Sleep() {
  const HANDLE handles[2] = {Handle(timer_), Handle(event_)};
  WaitForMultipleObjects(2, handles, FALSE, INFINITE);
}

}  // namespace pc
