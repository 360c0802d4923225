// SPDX-License-Identifier: GPL-2.0-or-later
// The icon on the window: every size in one _NET_WM_ICON property on X11 (width, height, then
// the 0xAARRGGBB pixels, one long each, size after size); elsewhere SDL's one image.
#include "platform/host/desktop/window_icon.h"

#include <SDL_syswm.h>

#include <cstdint>
#include <vector>

#include "platform/video/icon_data.h"
#include "platform/video/palette.h"
#include "platform/video/screenshot.h"

#if defined(FQM_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace pc {

namespace {

// Gives a window its icon from one set of palette-indexed images, whose pixels all pass through
// Argb: kClearPixel becomes fully transparent, other indices opaque. SetWindowIcons tries the X11
// property first and builds a single SDL surface when that path is compiled out or reports false.
// No state is kept between calls.
uint32_t Argb(uint8_t index) {
  return index == kClearPixel ? 0 : 0xFF000000u | PaletteColour(index);
}

#if defined(FQM_X11) && defined(SDL_VIDEO_DRIVER_X11)
bool SetX11Icons(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version to know the struct's layout, so it must be set before the query.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const std::vector<long> items = NetWmIconItems();
  Display* display = info.info.x11.display;
  const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
  // Format 32 makes Xlib read an array of long, even where long is 64 bits; the count is in items,
  // not bytes.
  XChangeProperty(display, info.info.x11.window, icon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
  XFlush(display);
  return true;
}
#endif

}  // namespace

// An image of size 16 adds 2 + 256 = 258 items.
std::vector<long> NetWmIconItems() {
  std::vector<long> items;
  for (int i = 0; i < kIconImageCount; ++i) {
    const IconImage& image = kIconImages[i];
    items.push_back(image.size);
    items.push_back(image.size);
    const int count = image.size * image.size;
    for (int p = 0; p < count; ++p) items.push_back(static_cast<long>(Argb(image.pixels[p])));
  }
  return items;
}

void SetWindowIcons(SDL_Window* window) {
#if defined(FQM_X11) && defined(SDL_VIDEO_DRIVER_X11)
  if (SetX11Icons(window)) return;
#endif
  // The largest image up to 64 pixels.
  const IconImage* chosen = &kIconImages[0];
  // The search starts from the first image, which stays chosen if it is itself over 64.
  for (int i = 0; i < kIconImageCount; ++i) {
    if (kIconImages[i].size <= 64 && kIconImages[i].size > chosen->size) chosen = &kIconImages[i];
  }
  const int size = chosen->size;
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
  for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = Argb(chosen->pixels[p]);
  // The surface borrows `pixels`, so the vector must outlive it; at size 64 a row is 256 bytes.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace pc
