// SPDX-License-Identifier: GPL-2.0-or-later
// Key presses in the window as a PC keyboard gives them: DOS key codes for the keyboard buffer.
// Printable keys come as the text the user's layout makes (in code page 437); cursor, function
// and control keys as their codes; Alt with a letter, a digit, "-" or "=" as 0 and the key's
// PC scan code, so Alt+U is not U. AltGr characters still type as text.
//
// X11 reports AltGr as right Alt (or as a mode key), and Windows as Ctrl with right Alt, so the
// text decides: an Alt key whose text is the key's own character is an Alt code, any other text
// (the AltGr character) is typed. A key that brings no text is an Alt code when it is released.
// The Alt key that waits for its text is the window's (PendingAlt, in its state), handed to each
// call with the keyboard buffer the keys go to.
#pragma once
#include <SDL.h>

#include "platform/bios/keyboard_buffer.h"
#include "platform/host/desktop/window_state.h"

namespace pc {

void WindowKeyDown(KeyboardBuffer& keys, PendingAlt& pending, const SDL_Keysym& key);
void WindowKeyUp(KeyboardBuffer& keys, PendingAlt& pending, const SDL_Keysym& key);
void WindowTextInput(KeyboardBuffer& keys, PendingAlt& pending, const char* utf8);

}  // namespace pc
