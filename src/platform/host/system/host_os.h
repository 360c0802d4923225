// SPDX-License-Identifier: GPL-2.0-or-later
// The few calls that the Crt unit, the console, the board and the machine's start-up make to
// the host's operating system: host_os_posix.cpp serves POSIX hosts, host_os_win32.cpp Windows.
// The DOS file services have theirs in files.h, the working folder in folder.h.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace pc {

using HostClock = std::chrono::steady_clock;

// Sleeps until `deadline`, never less (Windows' own sleeps may end a millisecond early or
// late; this one keeps to a fraction of one).
void HostSleepUntil(HostClock::time_point deadline);

// A condition variable whose timed waits end on time. std::condition_variable does on POSIX
// hosts; on Windows its timed waits round to whole milliseconds and end up to one or two late,
// which would stretch every character time of the emulated UART.
class TimedCondition {
 public:
  TimedCondition();
  ~TimedCondition();
  TimedCondition(const TimedCondition&) = delete;
  TimedCondition& operator=(const TimedCondition&) = delete;

  void notify_one();
  void notify_all();
  void wait(std::unique_lock<std::mutex>& lock) { cv_.wait(lock); }
  template <class Predicate>
  void wait(std::unique_lock<std::mutex>& lock, Predicate woken) {
    cv_.wait(lock, woken);
  }
  // Returns when notified, at `deadline`, or spuriously (callers look at their condition).
  void wait_until(std::unique_lock<std::mutex>& lock, HostClock::time_point deadline);
  template <class Predicate>
  bool wait_until(std::unique_lock<std::mutex>& lock, HostClock::time_point deadline,
                  Predicate woken) {
    while (!woken()) {
      if (HostClock::now() >= deadline) return woken();
      wait_until(lock, deadline);
    }
    return true;
  }

 private:
  std::condition_variable cv_;
  [[maybe_unused]] void* near_waiters_ = nullptr;  // Windows: the precise waits in progress
};

// The arguments `argv` as UTF-8 text: on Windows taken from the wide command line when that
// is what `argv` was made from, so that names outside the ANSI code page survive.
std::vector<std::string> HostArguments(int argc, char** argv);

// On Windows, where fqm.exe is a program of the GUI subsystem: takes the console of the
// program that started it, if that has one (fqm.com, a command prompt), so that its output,
// Ctrl+C and clearing go there. Nothing on POSIX hosts. Call first.
void HostTakeParentConsole();

// Prepares the process for the machine: on POSIX hosts character handling follows the user's
// (UTF-8) locale; on Windows standard output and error carry the bytes as written (lines end
// in LF), a console shows them as UTF-8, and timers run at a millisecond's resolution.
// HostRestoreConsole gives the console back as it was.
void HostPrepareProcess();
void HostRestoreConsole();
// True when what goes to standard error stays in the user's sight after the program ends: a
// terminal (on Windows a console that another program, the command prompt, shares; the one
// that opens with a double click closes with the program).
bool HostErrorsStayInSight();
// Clears the screen when standard output is a terminal or console (on Windows the console's
// window, not the scrollback above it); a file or pipe gets nothing.
void HostClearConsole();
// Writes UTF-8 text to standard output at once.
void HostWriteConsole(const std::string& utf8);

// Ends the process at once with `code`, as _exit does: no exit handlers, no library clean-up
// (on Windows none of the DLLs' detach work, which could wait on threads that are gone).
[[noreturn]] void HostExit(int code);

// Requests from outside to end the run: SIGINT, SIGTERM, SIGHUP and SIGQUIT on POSIX (where
// SIGPIPE and SIGXFSZ are ignored from now on); Ctrl+C, Ctrl+Break,
// closing the console, log-off and shut-down on Windows. `request` runs on a thread of the
// watcher's for each, with the exit code that ending at once would give (128 + the signal's
// number; Ctrl+C and Ctrl+Break count as SIGINT, the others as SIGTERM). Where Windows ends
// the process as soon as the request returns (console close, log-off, shut-down), the watcher
// holds it until the process has ended on its own. Call before any other thread starts.
void HostWatchStopRequests(void (*request)(int exit_code));

}  // namespace pc
