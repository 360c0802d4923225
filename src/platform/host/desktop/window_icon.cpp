// SPDX-License-Identifier: GPL-2.0-or-later
// The icon on the window: every size in one _NET_WM_ICON property on X11 (width, height, then
// the 0xAARRGGBB pixels, one long each, size after size); elsewhere SDL's one image.
#include "platform/host/desktop/window_icon.h"

#include <SDL_syswm.h>

#include <cstdint>
#include <vector>

#include "platform/video/icon.h"

#if defined(FQM_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace pc {

namespace {

#if defined(FQM_X11) && defined(SDL_VIDEO_DRIVER_X11)
// False means no property was written, and SetWindowIcons then falls back to SDL's single image.
bool SetX11Icons(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version before it fills the structure, so it must be set first.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const std::vector<long> items = NetWmIconItems();
  Display* display = info.info.x11.display;
  const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
  // For format 32 Xlib reads an array of C longs, even where a long has 64 bits; the length counts
  // items, not bytes.
  XChangeProperty(display, info.info.x11.window, icon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
  // Xlib buffers requests; this sends the property now instead of at some later call.
  XFlush(display);
  return true;
}
#endif

}  // namespace

std::vector<long> NetWmIconItems() {
  std::vector<long> items;
  for (const int size : kWindowIconSizes) {
    // Icons are square, so the size is both width and height: 16 gives 16, 16 and 256 pixels, 258
    // items, with 32 following directly.
    items.push_back(size);
    items.push_back(size);
    for (const uint32_t pixel : IconArgb(size)) items.push_back(static_cast<long>(pixel));
  }
  return items;
}

void SetWindowIcons(SDL_Window* window) {
#if defined(FQM_X11) && defined(SDL_VIDEO_DRIVER_X11)
  if (SetX11Icons(window)) return;
#endif
  constexpr int kSize = 64;
  std::vector<uint32_t> pixels = IconArgb(kSize);
  // The surface borrows the pixels without copying, so the vector must outlive it; a row is 64 * 4
  // = 256 bytes.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kSize, kSize, 32, kSize * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  // SDL keeps its own copy of the icon, so the surface can go.
  SDL_FreeSurface(icon);
}

}  // namespace pc
