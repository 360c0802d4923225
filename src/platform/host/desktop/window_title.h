// SPDX-License-Identifier: GPL-2.0-or-later
// The window's title, readable by every client of the window system, and the notes shown in it:
// for two seconds (a file saved) or for good (the quit taken). Notes may be posted from any
// thread; the window's thread shows them. The notes are the window's (TitleNotes, a part of the
// machine's window state), handed to each call.
#pragma once
#include <SDL.h>

#include <chrono>
#include <string>

#include "platform/host/desktop/window_state.h"

namespace pc {

// Sets the title of `window` to `text` (UTF-8).
void SetWindowTitle(SDL_Window* window, const std::string& text);

// A new plain title handed over from any thread: UpdateTitle takes it.
void QueueWindowTitle(TitleNotes& notes, const std::string& text);
// A note for the title, shown as "fqm — NOTE" for two seconds, or from now on when `lasting`
// (a short note then shows for its two seconds and gives way to the lasting one). Thread-safe.
void PostTitleNote(TitleNotes& notes, const std::string& note, bool lasting);
// On the window's thread: takes a queued plain title into `title`, shows what is due at `now`
// (the new title, a posted note, or `title` again once a note's time is up) and returns when to
// look again (time_point::max(): nothing is due).
std::chrono::steady_clock::time_point UpdateTitle(TitleNotes& notes, SDL_Window* window,
                                                  std::string& title,
                                                  std::chrono::steady_clock::time_point now);
// Forgets the notes (the window closed).
void ResetTitleNotes(TitleNotes& notes);

}  // namespace pc
