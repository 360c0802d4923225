// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's wait on Windows: a waitable timer, an event per sleeper, and the lines' event
// handles, all in one WaitForMultipleObjects of whichever sleeper watches; the other waits on
// an address for its Wake alone. The timer and the
// lines' events reset as they release a wait, so that one readiness wakes one sleeper even
// while the watch changes hands.
#include <synchapi.h>
#include <windows.h>

#include <algorithm>

#include "platform/host/system/alarm.h"

namespace pc {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

const bool Alarm::kSharedWatch = false;

// Windows' own timer resolution is raised for the whole process by the machine's start-up.
void SharpenTimedWaits() {}

namespace {

// The handles as the alarm keeps them.
HANDLE AsHandle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

}  // namespace

// A synchronization timer (high resolution where Windows offers it) re-armed without waking
// the sleeper, as a timer descriptor on Linux, and an event for each sleeper's Wake.
Alarm::Alarm() {
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
  if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  timer_ = reinterpret_cast<intptr_t>(timer);
  for (intptr_t& wake : wake_) {
    wake = reinterpret_cast<intptr_t>(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  }
}

Alarm::~Alarm() {
  for (const intptr_t handle : {timer_, wake_[0], wake_[1]}) {
    if (AsHandle(handle) != nullptr) CloseHandle(AsHandle(handle));
  }
}

void Alarm::SetDeadline(TimePoint when) {
  if (when == armed_) return;
  armed_ = when;
  if (when == TimePoint::max()) {
    CancelWaitableTimer(AsHandle(timer_));
    return;
  }
  // Relative, in 100 ns units: the steady clock is not the system time an absolute one takes.
  const auto left =
      std::chrono::duration_cast<std::chrono::nanoseconds>(when - std::chrono::steady_clock::now());
  LARGE_INTEGER due;
  due.QuadPart = -std::max<LONGLONG>(1, left.count() / 100);
  SetWaitableTimer(AsHandle(timer_), &due, 0, nullptr, nullptr, FALSE);
}

// A sleeper parked on its count is woken by an address wake, which costs no round trip
// through the host's kernel objects; one in (or on its way to) a handle wait by its event. The
// count goes up before `parked_` is read, and the sleeper sets `parked_` before it reads the
// count: one of the two sees the other, so no Wake is lost.
void Alarm::Wake(Sleeper who) {
  wakes_[who].fetch_add(1);
  if (parked_[who].load()) {
    WakeByAddressSingle(&wakes_[who]);
  } else {
    SetEvent(AsHandle(wake_[who]));
  }
}

void Alarm::Watch(Handle handle, int tag) {
  for (int slot = 0; slot < 2; ++slot) {
    if (watched_[slot].load() != -1) continue;
    tags_[slot].store(tag);
    watched_[slot].store(handle);
    return;
  }
}

void Alarm::Unwatch(Handle handle) {
  for (std::atomic<Handle>& watched : watched_) {
    if (watched.load() == handle) watched.store(-1);
  }
}

uint32_t Alarm::Sleep(Sleeper who, bool watch) {
  if (!watch) {
    // Until a Wake that came since the last one this sleeper woke for (or its event, left set by
    // a Wake that came while it ran, on its next handle wait: an early return, as allowed).
    parked_[who].store(true);
    uint32_t taken = taken_[who];
    while (wakes_[who].load() == taken) WaitOnAddress(&wakes_[who], &taken, sizeof taken, INFINITE);
    parked_[who].store(false);
    taken_[who] = wakes_[who].load();
    return 0;
  }
  HANDLE handles[4] = {AsHandle(wake_[who]), AsHandle(timer_)};
  int tags[4] = {-1, -1};
  DWORD count = 1;
  if (watch) {
    count = 2;
    for (int slot = 0; slot < 2; ++slot) {
      const intptr_t watched = watched_[slot].load();
      if (watched == -1) continue;
      tags[count] = tags_[slot].load();
      handles[count++] = AsHandle(watched);
    }
  }
  const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
  if (woken < WAIT_OBJECT_0 || woken >= WAIT_OBJECT_0 + count) return 0;
  const DWORD index = woken - WAIT_OBJECT_0;
  if (index == 1) return kRang;
  // A line whose event is set now is ready too; taking its event here leaves it to this
  // sleeper, which reads every line it returns.
  uint32_t ready = 0;
  for (DWORD i = 2; i < count; ++i) {
    if (i == index || WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0) ready |= 1u << tags[i];
  }
  return ready;
}

}  // namespace pc
