// SPDX-License-Identifier: GPL-2.0-or-later
// The window's wake-up from other threads (the drawing, the title's notes): handed to a thread
// of the window's own, which passes it to the window's event wait. So the drawing and the notes
// never talk to the display themselves: where the display is lost just as a wake-up goes out,
// the waker finds it, not the drawing, and the run still ends in order (x11_lost_display.h).
#pragma once
#include <cstdint>

#include "platform/host/desktop/window_state.h"

namespace pc {

// Starts `waker`, whose wake-ups are SDL events of type `event`; it is counted among the window's
// threads by `watch`.
void StartWindowWaker(WindowWaker& waker, uint32_t event, LostDisplayWatch& watch);
// From any thread: the window's event wait returns soon. Never waits for the display.
void WakeWindowSoon(WindowWaker& waker);
// Ends the waker; one that found the display lost is held for good and left to the process's end.
void StopWindowWaker(WindowWaker& waker, LostDisplayWatch& watch);

}  // namespace pc
