// SPDX-License-Identifier: GPL-2.0-or-later
// The window's title, readable by every client of the window system.
#pragma once
#include <SDL.h>

#include <string>

// Sets the title of `window` to `text` (UTF-8).
void SetWindowTitle(SDL_Window* window, const std::string& text);

// A title handed over from another thread: kept here until the window's thread takes it.
void QueueWindowTitle(const std::string& text);
// The title queued since the last call; false when none.
bool TakeQueuedTitle(std::string& text);
