// SPDX-License-Identifier: GPL-2.0-or-later
// SDL's video on a display that shows something, and the window's first scale on it.
#include "platform/host/desktop/video_start.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/host/system/translate.h"
#include "platform/video/framebuffer.h"

namespace pc {

bool StartVideo(std::string& why) {
#if defined(__unix__) && !defined(__APPLE__)
  const char* driver_asked = std::getenv("SDL_VIDEODRIVER");
  // Without a display server to reach, a window would only show on a driver asked for.
  auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name) != '\0'; };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && (driver_asked == nullptr || !*driver_asked)) {
    why = Tr("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    return false;
  }
#endif
  // The machine handles the terminating signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef _WIN32
  // Each monitor's own scale, sizes in real pixels (as the manifest has it): Windows stretches
  // no bitmap of ours, and the picture is fitted to the pixels the window really has.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
  // The window surface goes straight to the display (shared memory on X11): a few changed
  // pixels cost a few pixels, where a renderer would redraw the whole window each frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    why = Tr("no display (%s)", {SDL_GetError()});
    return false;
  }
  // Drivers that draw into memory only: a window there would never be seen nor closed.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    why = Tr("no display (the video driver %s shows nothing)", {driver});
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return false;
  }
  return true;
}

// The largest whole scale at which 640 x 480 fits the desktop, leaving room for the frame
// (on Windows, where sizes are real pixels, a frame as large as the monitor's scale makes it,
// and its borders at the sides).
int FittingScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  int frame = 40;
  int sides = 0;
#ifdef _WIN32
  // Windows sizes a window's client area: its borders come on top, on each side, and a
  // window wider than the screen is squeezed (the picture would no longer be a whole multiple).
  sides = 16;
  float dpi = 0;
  if (SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) == 0 && dpi > 96) {
    frame = static_cast<int>(frame * dpi / 96);
    sides = static_cast<int>(sides * dpi / 96);
  }
#endif
  int scale = 1;
  while (kFrameWidth * (scale + 1) + sides <= usable.w &&
         kFrameHeight * (scale + 1) + frame <= usable.h)
    ++scale;
  return scale;
}

}  // namespace pc
