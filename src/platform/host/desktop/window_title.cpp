// SPDX-License-Identifier: GPL-2.0-or-later
// SDL writes the UTF-8 title to _NET_WM_NAME and, in the locale's encoding, to WM_NAME. On X11
// WM_NAME is written again in the standard encodings (Latin-1, or compound text), which every
// client reads whatever its locale.
#include "platform/host/desktop/window_title.h"

#include <SDL_syswm.h>

#if defined(FQM_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

namespace pc {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kNoteTime{2};
const char kPrefix[] = "fqm \xE2\x80\x94 ";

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

void QueueWindowTitle(TitleNotes& notes, const std::string& text) {
  std::lock_guard<std::mutex> lock(notes.mutex);
  notes.queued = true;
  notes.queued_title = text;
}

void PostTitleNote(TitleNotes& notes, const std::string& note, bool lasting) {
  std::lock_guard<std::mutex> lock(notes.mutex);
  notes.posted = true;
  notes.posted_note = note;
  notes.posted_lasting = lasting;
}

Clock::time_point UpdateTitle(TitleNotes& notes, SDL_Window* window, std::string& title,
                              Clock::time_point now) {
  std::string show;
  bool change = false;
  Clock::time_point next = Clock::time_point::max();
  {
    std::lock_guard<std::mutex> lock(notes.mutex);
    if (notes.queued) {
      notes.queued = false;
      title = notes.queued_title;
      // Shown at once unless a note holds the title; the note gives way to it later.
      if (!notes.short_shown && notes.lasting_note.empty()) change = true, show = title;
    }
    if (notes.posted) {
      notes.posted = false;
      change = true;
      show = kPrefix + notes.posted_note;
      if (notes.posted_lasting) {
        notes.lasting_note = notes.posted_note;
        notes.short_shown = false;
      } else {
        notes.short_shown = true;
        notes.note_until = now + kNoteTime;
      }
    } else if (notes.short_shown && now >= notes.note_until) {
      notes.short_shown = false;
      change = true;
      show = notes.lasting_note.empty() ? title : kPrefix + notes.lasting_note;
    }
    if (notes.short_shown) next = notes.note_until;
  }
  if (change && window != nullptr) SetWindowTitle(window, show);
  return next;
}

void ResetTitleNotes(TitleNotes& notes) {
  std::lock_guard<std::mutex> lock(notes.mutex);
  notes.posted = false;
  notes.short_shown = false;
  notes.lasting_note.clear();
  notes.queued = false;
}

}  // namespace pc
