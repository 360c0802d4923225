// SPDX-License-Identifier: GPL-2.0-or-later
// Lines the window draws over the picture it shows, never into the machine's framebuffer (F12
// and --screenshot stay the machine's own screen): a lasting line at the bottom right that says
// what the window's source reports (a port wired to the simulated tester, a port not
// connected), and notes for the user along the top, each for long enough to read it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/host/desktop/banner_state.h"

namespace pc {

// Where the lasting line comes from: asked now and then on the window's thread, with the machine
// whose window it is ("" for none).
void SetBannerSource(std::string (*source)(Machine& machine));
// Shows `note` (UTF-8) over the top of the picture for a while (any thread; nothing without a
// window). A newer note replaces an older one.
void ShowWindowNote(const std::string& note);

// The window's thread of `machine`: asks the source again; true when what the banners show
// changed (the picture is then to be drawn whole), with `due` the next time it changes by itself.
bool BannersChanged(Machine& machine, BannerState::Clock::time_point now,
                    BannerState::Clock::time_point& due);
// Draws the banners of `banners` on `pixels`, the window's copy of the picture (640 x 480
// palette indices).
void StampBanners(BannerState& banners, uint8_t* pixels);

}  // namespace pc
