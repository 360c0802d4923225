// SPDX-License-Identifier: GPL-2.0-or-later
// Requests to end the run: one counter for all of them, one way out.
#include "platform/quit.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/bios/keyboard.h"
#include "platform/dos.h"

namespace pc {

const char kQuitTakenText[] =
    "ends after this pass \xE2\x80\x94 close again to end at once, without saving";

namespace {

std::mutex mutex;
QuitRequests requests;
std::atomic<void (*)(const char*)> taken_notice{nullptr};
std::atomic<bool> first_taken{false};

}  // namespace

QuitRequests::Outcome QuitRequests::Take(QuitSource source, HostClock::time_point now) {
  if (!taken_) {
    taken_ = true;
    first_ = now;
    return Outcome::kFirst;
  }
  if (source == QuitSource::kDisplayLost) return Outcome::kSame;
  if (source == QuitSource::kWindow && now - first_ < kSameCloseWithin) return Outcome::kSame;
  return Outcome::kEndNow;
}

void RequestQuit(QuitSource source, int exit_code) {
  QuitRequests::Outcome outcome;
  {
    std::lock_guard<std::mutex> lock(mutex);
    outcome = requests.Take(source, HostClock::now());
  }
  switch (outcome) {
    case QuitRequests::Outcome::kFirst:
      first_taken.store(true);
      EscapeForGood();
      if (void (*notice)(const char*) = taken_notice.load()) {
        notice(kQuitTakenText);
      } else {
        std::fprintf(stderr,
                     "fqm: the run ends after this pass; a second request ends it at once, "
                     "without saving\n");
      }
      return;
    case QuitRequests::Outcome::kSame:
      return;
    case QuitRequests::Outcome::kEndNow:
      // Nothing is saved: the host's lines are given back and the process ends.
      std::fflush(stdout);
      std::fflush(stderr);
      RunExitHooks();
      HostExit(exit_code);
  }
}

bool QuitTaken() {
  return first_taken.load();
}

void OnQuitTaken(void (*notice)(const char* text)) {
  taken_notice.store(notice);
}

}  // namespace pc
