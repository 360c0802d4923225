// SPDX-License-Identifier: GPL-2.0-or-later
// The start of the window's video: SDL's video subsystem on a display that shows something
// (not without a display server to reach, nor on SDL's drivers that draw into memory only), and
// the largest whole scale at which the picture fits that display.
#pragma once
#include "platform/host/system/host_result.h"

namespace pc {

// How long an X server is given to answer the opening of a connection.
constexpr int kDisplayAnswerMs = 5000;
// Makes the wait for the display's answer end at once when `asked` says so (a request to end
// the run has come).
void EndDisplayWaitWhen(bool (*asked)());
// Starts SDL's video with the machine's hints; a failure of kStartVideo when no display can be
// had (SDL is then left as it was): also when the X server takes the connection but does not
// answer within kDisplayAnswerMs, or the run is asked to end before it has.
HostResult StartVideo();
// The largest whole scale at which 640 x 480 fits the desktop, leaving room for the frame
// (on Windows, where sizes are real pixels, a frame as large as the monitor's scale makes it).
int FittingScale();

}  // namespace pc
