// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's one wait: a deadline, a wake-up for each of its two sleepers (the platform
// thread and the halted main line) and the handles of the host lines, in one host wait. Moving
// the deadline does not wake a sleeper, and is no host call when it does not move.
//
// Both sleepers watch the deadline and the lines, and each readiness wakes only one of them:
// the halted main line where it sleeps, else the platform thread. So an answer that ends a halt
// costs one wake-up. On Linux both wait at once and the kernel prefers the main line's wait
// (kSharedWatch). A Windows wait prefers no waiter: there the deadline and the lines have one
// watcher at a time, the main line while it sleeps in a halt, else the platform thread, which
// leaves its wait to hand them over and is woken to take them back.
#pragma once
#include <atomic>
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
  // A descriptor on POSIX, an event handle on Windows.
  using Handle = intptr_t;
  enum Sleeper { kPlatform = 0, kMainLine = 1 };
  // Linux: both may watch at once. Windows: one at a time, and a handle is closed only once
  // no sleep that may hold it is in progress.
  static const bool kSharedWatch;

  Alarm();
  ~Alarm();
  Alarm(const Alarm&) = delete;
  Alarm& operator=(const Alarm&) = delete;

  // When the sleep ends by itself (TimePoint::max(): never). Takes effect on a sleep in
  // progress too.
  void SetDeadline(TimePoint when);
  // Ends `who`'s sleep in progress, or else its next one, at once.
  void Wake(Sleeper who);
  // A host line's handle, ready when the line has something to read; `tag` (0-30) names it in
  // what Sleep returns.
  void Watch(Handle handle, int tag);
  void Unwatch(Handle handle);
  // Sleeps until the deadline has passed, Wake(who) was called or a watched handle is ready
  // (without `watch`: until Wake(who) only); returns the tags of the ready handles, one bit
  // each, and kRang when the deadline passed. May return early with none.
  static constexpr uint32_t kRang = 1u << 31;
  uint32_t Sleep(Sleeper who, bool watch = true);
  // After a Sleep that returned kRang, by whoever sets deadlines: the timer is spent.
  void Spent() { armed_ = TimePoint::min(); }

 private:
  // Linux: a timer descriptor, an event descriptor per sleeper and an epoll set per sleeper;
  // Windows: a waitable timer that wakes one waiter, an event per sleeper and the watched
  // handles.
  intptr_t timer_ = -1;
  intptr_t wake_[2] = {-1, -1};
  intptr_t sets_[2] = {-1, -1};
  std::atomic<Handle> watched_[2] = {-1, -1};  // Windows: read by the sleeper
  std::atomic<int> tags_[2] = {0, 0};
  // Windows: a sleep without `watch` waits on its sleeper's count of Wake calls, an address
  // wait that needs no kernel object to set, while `parked_` says it waits there.
  std::atomic<uint32_t> wakes_[2] = {0, 0};
  uint32_t taken_[2] = {0, 0};  // the count that sleeper last woke for
  std::atomic<bool> parked_[2] = {false, false};
  TimePoint armed_ = TimePoint::min();  // min(): not known, set again on the next call
};

}  // namespace pc
