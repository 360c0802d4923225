// SPDX-License-Identifier: GPL-2.0-or-later
// Requests to end the run: one counter for all of them, one way out.
#include "platform/quit.h"

#include <cstdio>

#include "platform/bios/keyboard.h"
#include "platform/dos.h"
#include "platform/host/system/translate.h"
#include "platform/machine_state.h"

namespace pc {

const char* const kQuitTakenText =
    TrMark("ends after this pass \xE2\x80\x94 close again to end at once, without saving");

// The lock covers only the decision: notices and exit hooks run after it is released, so one that
// calls QuitTaken does not deadlock on the same mutex.
void RequestQuit(Machine& machine, QuitSource source, int exit_code) {
  QuitState& quit = machine.quit;
  QuitRequests::Outcome outcome;
  {
    std::lock_guard<std::mutex> lock(quit.mutex);
    // A close at 0 s gives kFirst, another at 1.5 s kSame, and one at exactly 2 s kEndNow, since
    // the comparison is strict.
    outcome = quit.requests.Take(source, HostClock::now());
  }
  switch (outcome) {
    case QuitRequests::Outcome::kFirst:
      EscapeForGood(machine.keyboard);
      // Loaded once, so the pointer tested is the one called even if OnQuitTaken replaces it
      // meanwhile.
      if (void (*notice)(Machine&, const char*) = quit.taken_notice.load()) {
        notice(machine, Tr(kQuitTakenText));
      } else {
        std::fputs(Tr("fqm: the run ends after this pass; a second request ends it at once, "
                      "without saving\n"),
                   stderr);
      }
      return;
    case QuitRequests::Outcome::kSame:
      return;
    case QuitRequests::Outcome::kEndNow:
      // Nothing is saved: the host's lines are given back and the process ends.
      std::fflush(stdout);
      std::fflush(stderr);
      RunExitHooks();
      // The process ends with this request's code; the one passed with the first request is not
      // kept.
      HostExit(exit_code);
  }
}

void RequestQuit(QuitSource source, int exit_code) {
  RequestQuit(CurrentMachine(), source, exit_code);
}

bool QuitTaken() {
  QuitState& quit = CurrentMachine().quit;
  std::lock_guard<std::mutex> lock(quit.mutex);
  return quit.requests.Taken();
}

void OnQuitTaken(void (*notice)(Machine& machine, const char* text)) {
  CurrentMachine().quit.taken_notice.store(notice);
}

}  // namespace pc
