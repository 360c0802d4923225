// SPDX-License-Identifier: GPL-2.0-or-later
// A lost connection to the X display (the server ended, an ssh -X session dropped) taken as a
// window close: `lost` requests the quit, and the program ends in order on its main line (an entry
// abandoned, the settings saved, the line given back, exit 0) instead of the X library ending
// the process at once. Does nothing where the program is built without X11.
#pragma once
#include "platform/host/desktop/window_state.h"

namespace pc {

// Takes over the X library's handling of a lost connection, for the window of `machine` whose
// `watch` this is (it asks `lost` of that machine); called on the window's thread, which runs the
// window's events, once the window is open.
void WatchForLostDisplay(LostDisplayWatch& watch, Machine& machine, void (*lost)(Machine&));
// The window closed: a watch is no longer reached (the X library's own handling is not given
// back, and finds no window to take a loss for).
void StopWatchingForLostDisplay();

}  // namespace pc
