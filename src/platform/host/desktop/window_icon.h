// SPDX-License-Identifier: GPL-2.0-or-later
// The program's icon on a window, at the sizes of the desktop's icon theme (drawn at build
// time, platform/video/icon_data.h), so that title bars, panels and task switchers each find a
// sharp one: on X11 all of them in _NET_WM_ICON; elsewhere SDL's one image.
#pragma once
#include <SDL.h>

#include <vector>

namespace pc {

// Sets the icon of `window`; call before the window is first shown, so that the window manager
// finds it when it takes the window on.
void SetWindowIcons(SDL_Window* window);

// The icon as the items of an X11 _NET_WM_ICON property: for each size its width, height and
// 0xAARRGGBB pixels, one long each.
std::vector<long> NetWmIconItems();

}  // namespace pc
