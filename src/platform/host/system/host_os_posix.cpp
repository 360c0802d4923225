// SPDX-License-Identifier: GPL-2.0-or-later
// The host calls of host_os.h on a POSIX system.
#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/host/system/host_os.h"

namespace pc {

void HostSleepUntil(HostClock::time_point deadline) {
  // steady_clock is CLOCK_MONOTONIC here: sleep to the absolute time, so that a signal or an
  // early wake-up cannot shorten the wait.
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
  timespec until;
  until.tv_sec = static_cast<time_t>(since_epoch / 1000000000);
  until.tv_nsec = static_cast<long>(since_epoch % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

TimedCondition::TimedCondition() = default;
TimedCondition::~TimedCondition() = default;

void TimedCondition::notify_one() {
  cv_.notify_one();
}

void TimedCondition::notify_all() {
  cv_.notify_all();
}

void TimedCondition::wait_until(std::unique_lock<std::mutex>& lock,
                                HostClock::time_point deadline) {
  cv_.wait_until(lock, deadline);
}

std::vector<std::string> HostArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void HostExit(int code) {
  ::_exit(code);
}

void HostPrepareProcess() {
  // Character handling follows the user's locale, so that the window system takes the UTF-8
  // title and typed text as such; the host's names are UTF-8 anyway, so where the locale is not
  // a UTF-8 one (C, POSIX), C.UTF-8 stands in. Only LC_CTYPE: numbers in files are the
  // program's own and never follow the locale.
  if (setlocale(LC_CTYPE, "") != nullptr && std::string(nl_langinfo(CODESET)) == "UTF-8") return;
  if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) setlocale(LC_CTYPE, "C");
}

void HostRestoreConsole() {}

void HostTakeParentConsole() {}

bool HostErrorsStayInSight() {
  return isatty(STDERR_FILENO);
}

void HostClearConsole() {
  if (isatty(STDOUT_FILENO)) {
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
  }
}

void HostWriteConsole(const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

void HostWatchStopRequests(void (*request)(int exit_code)) {
  // Every thread started from here on leaves the terminating signals to the watcher. A closed
  // standard output or pipe must not end the program, nor a file that reaches the file-size
  // limit: their writes just fail (a file's as on a full disk).
  sigset_t signals;
  sigemptyset(&signals);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&signals, number);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  std::thread([signals, request] {
    for (;;) {
      int signal_number = 0;
      if (sigwait(&signals, &signal_number) == 0) request(128 + signal_number);
    }
  }).detach();
}

}  // namespace pc
