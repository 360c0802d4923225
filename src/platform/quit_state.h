// SPDX-License-Identifier: GPL-2.0-or-later
// The quit unit's state, a part of the machine (machine_state.h): the rule that says what a
// request to end the run amounts to, the requests taken so far, and where the first one is said.
// The calls that use it are in quit.h.
#pragma once
#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/host/system/host_os.h"

namespace pc {

// Where a request comes from.
enum class QuitSource {
  kWindow,       // the close button: a double click must not count twice
  kSignal,       // a terminating signal or console event: a second one is meant
  kDisplayLost,  // the display went away: never more than the first request
};

// The rule alone, with the time of each request given: what a request amounts to.
class QuitRequests {
 public:
  enum class Outcome { kFirst, kSame, kEndNow };
  static constexpr std::chrono::seconds kSameCloseWithin{2};

  Outcome Take(QuitSource source, HostClock::time_point now) {
    if (!taken_) {
      taken_ = true;
      first_ = now;
      return Outcome::kFirst;
    }
    if (source == QuitSource::kDisplayLost) return Outcome::kSame;
    if (source == QuitSource::kWindow && now - first_ < kSameCloseWithin) return Outcome::kSame;
    return Outcome::kEndNow;
  }
  // Whether a first request has been taken.
  bool Taken() const { return taken_; }

 private:
  bool taken_ = false;
  HostClock::time_point first_{};
};

class Machine;  // machine_state.h

struct QuitState {
  std::mutex mutex;
  QuitRequests requests;  // under `mutex`
  // Where the first request is said (the window's title note); nullptr: standard error.
  std::atomic<void (*)(Machine&, const char*)> taken_notice{nullptr};
};

}  // namespace pc
