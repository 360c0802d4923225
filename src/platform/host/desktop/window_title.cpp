// SPDX-License-Identifier: GPL-2.0-or-later
// SDL writes the UTF-8 title to _NET_WM_NAME and, in the locale's encoding, to WM_NAME. On X11
// WM_NAME is written again in the standard encodings (Latin-1, or compound text), which every
// client reads whatever its locale.
#include "platform/host/desktop/window_title.h"

#include <SDL_syswm.h>

#include <mutex>

#if defined(FQM_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

void SetWindowTitle(SDL_Window* window, const std::string& text) {
  SDL_SetWindowTitle(window, text.c_str());
#if defined(FQM_X11) && defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  char* list[] = {const_cast<char*>(text.c_str())};
  XTextProperty property;
  if (Xutf8TextListToTextProperty(info.info.x11.display, list, 1, XStdICCTextStyle, &property) >=
      Success) {
    XSetWMName(info.info.x11.display, info.info.x11.window, &property);
    XFree(property.value);
    XFlush(info.info.x11.display);
  }
#endif
}

namespace {
std::mutex queue_mutex;
bool queued = false;
std::string queued_title;
}  // namespace

void QueueWindowTitle(const std::string& text) {
  std::lock_guard<std::mutex> lock(queue_mutex);
  queued = true;
  queued_title = text;
}

bool TakeQueuedTitle(std::string& text) {
  std::lock_guard<std::mutex> lock(queue_mutex);
  if (!queued) return false;
  queued = false;
  text = queued_title;
  return true;
}
