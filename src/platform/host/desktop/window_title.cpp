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

namespace pc {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kNoteTime{2};
const char kPrefix[] = "fqm \xE2\x80\x94 ";

std::mutex mutex;
// Posted and not yet shown.
bool posted = false;
std::string posted_note;
bool posted_lasting = false;
// What the title shows: a short note until `note_until`, and what it gives way to.
bool short_shown = false;
Clock::time_point note_until;
std::string lasting_note;  // "" for the plain title
// A new plain title handed over from another thread, not yet taken.
bool queued = false;
std::string queued_title;

}  // namespace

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

void QueueWindowTitle(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex);
  queued = true;
  queued_title = text;
}

void PostTitleNote(const std::string& note, bool lasting) {
  std::lock_guard<std::mutex> lock(mutex);
  posted = true;
  posted_note = note;
  posted_lasting = lasting;
}

Clock::time_point UpdateTitle(SDL_Window* window, std::string& title, Clock::time_point now) {
  std::string show;
  bool change = false;
  Clock::time_point next = Clock::time_point::max();
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (queued) {
      queued = false;
      title = queued_title;
      // Shown at once unless a note holds the title; the note gives way to it later.
      if (!short_shown && lasting_note.empty()) change = true, show = title;
    }
    if (posted) {
      posted = false;
      change = true;
      show = kPrefix + posted_note;
      if (posted_lasting) {
        lasting_note = posted_note;
        short_shown = false;
      } else {
        short_shown = true;
        note_until = now + kNoteTime;
      }
    } else if (short_shown && now >= note_until) {
      short_shown = false;
      change = true;
      show = lasting_note.empty() ? title : kPrefix + lasting_note;
    }
    if (short_shown) next = note_until;
  }
  if (change && window != nullptr) SetWindowTitle(window, show);
  return next;
}

void ResetTitleNotes() {
  std::lock_guard<std::mutex> lock(mutex);
  posted = false;
  short_shown = false;
  lasting_note.clear();
  queued = false;
}

}  // namespace pc
