// SPDX-License-Identifier: GPL-2.0-or-later
// The board's loop: what the platform thread runs, and the halted main line too in real time.
// It delivers what can be delivered, runs the timed events that are due, and sleeps in the one
// alarm over the timer, its wake-ups and the host lines' handles; a line found ready is read
// there, under the board's lock, and its bytes go to its UART. There is no thread per line. A
// line's upkeep (looking for a device that went away) runs on the platform thread without the
// lock. Part of the board: it works on the board's state under the board's lock.
#pragma once
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/hardware/board_state.h"
#include "platform/hardware/serial_line.h"
#include "platform/host/system/alarm.h"

namespace pc {

class MachineLoop {
 public:
  explicit MachineLoop(BoardState& board) : board_(board) {}
  MachineLoop(const MachineLoop&) = delete;
  MachineLoop& operator=(const MachineLoop&) = delete;

  // Starts and stops the platform thread (with the board's lock held, and without it).
  void Start();
  void Stop();
  // Halt in real time, with the lock held: the main line runs the loop itself until a
  // delivery, a reset, or (interrupts disabled) a request that waits.
  void HaltOnLines(std::unique_lock<std::mutex>& lock);
  // Delivers what can be delivered and runs the timed events due by now.
  void RunDue(std::unique_lock<std::mutex>& lock);

  // After a change by another thread: moves the alarm forward to an earlier timed event, or
  // marks the platform thread to be woken for an interrupt that can be delivered now.
  void WakePlatform();
  void MarkPlatform() { wake_platform_ = true; }
  // Ends `who`'s sleep now (without the lock).
  void Wake(Alarm::Sleeper who) { alarm_.Wake(who); }
  // Unlocks, then wakes whom the locked section marked (a thread woken while the lock is still
  // held would only go to sleep again on the lock) and calls the line-change hook.
  void Release(std::unique_lock<std::mutex>& lock);
  // The alarm watches what COM `index`'s line offers now.
  void Rewatch(int index);
  // After COM `index` was rewired from `old`: returns once nothing of the loop uses it.
  void Unwired(std::unique_lock<std::mutex>& lock, const SerialLine* old, bool was_watched);
  bool Watched(int index) const { return watched_[index] != -1; }

 private:
  void Run();
  // Sets the alarm for machine time `when`; no host call when it does not move.
  void Arm(Nanos when);
  // `who` sleeps in the alarm with the lock released, then reads the lines found ready.
  void Sleep(std::unique_lock<std::mutex>& lock, Alarm::Sleeper who);
  // Reads the lines in `ready` (tag: port index); every line after a late wake, whose bytes
  // then reach the UARTs before the overdue ticks are raised.
  void TakeLines(uint32_t ready);
  // The platform thread: a line's upkeep that is due, run without the lock.
  bool Upkeep(std::unique_lock<std::mutex>& lock);
  bool UpkeepDue() const;

  BoardState& board_;
  Alarm alarm_;
  bool platform_waiting_ = false;
  bool main_line_waiting_ = false;  // in the alarm, in Halt
  bool main_line_halted_ = false;   // in HaltOnLines
  bool platform_watching_ = false;  // the platform thread's sleep holds the lines and deadline
  bool leave_wanted_[2] = {false, false};  // a rewiring waits for a sleeper to leave its sleep
  bool wake_platform_ = false;             // the alarm to be rung once the lock is released
  Nanos deadline_ = kNever;                // machine time the alarm is set for
  intptr_t watched_[2] = {-1, -1};
  const SerialLine* upkeeping_ = nullptr;  // a line whose upkeep runs without the lock
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace pc
