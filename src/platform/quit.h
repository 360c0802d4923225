// SPDX-License-Identifier: GPL-2.0-or-later
// The one place every request to end the run comes to: the window's close button, a lost
// display, the terminating signals and, on Windows, the console's events. One counter, one way
// out:
//   the first request asks for the orderly exit (the keyboard gives Escape for good, an entry
//     gives up) and says at once that it was taken: in the window's title, or on standard error
//     without a window;
//   a close within two seconds of the first request is the same request (a double click), and
//     a lost display after it changes nothing (the orderly exit is on its way);
//   any other later request ends the process at once with its exit code, the host's lines
//     given back.
// The key script that runs out headless is the program's own end, not a request: a signal after
// it is still a first one.
#pragma once
#include "platform/quit_state.h"

namespace pc {

// The exit code of a forced end after a window close or a lost display, as after Ctrl+C.
constexpr int kQuitExitCode = 130;

// A request to end the run of `machine`, or of the current machine, with the exit code that
// ending at once would give. Thread-safe; called on the window's thread, with the machine whose
// window it is, and on the signal watcher's.
void RequestQuit(Machine& machine, QuitSource source, int exit_code);
void RequestQuit(QuitSource source, int exit_code);

// True once a first request has been taken (the run ends in order from then on).
bool QuitTaken();

// Where the first request is said, with the machine that took it: the window's title note (set
// by the machine once the window is open); nullptr, standard error.
void OnQuitTaken(void (*notice)(Machine& machine, const char* text));

// What the title says once the first request is taken.
extern const char* const kQuitTakenText;

}  // namespace pc
