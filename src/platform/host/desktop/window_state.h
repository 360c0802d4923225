// SPDX-License-Identifier: GPL-2.0-or-later
// The window's state, a part of the machine (machine_state.h): the SDL window, how the picture
// is fitted into it and what it shows, its title and the notes in it, the keys it holds back and
// its watch for a lost display. The calls that use it are in window.h (and window_title.h,
// window_keys.h, x11_lost_display.h); all but the handlers, the wake event, the title notes and
// the lost display's watch are the window thread's alone.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/desktop/banner_state.h"
#include "platform/video/picture_fit.h"
#include "platform/video/video_state.h"

struct SDL_Window;
struct SDL_Surface;

namespace pc {

class Machine;  // machine_state.h

// Frames follow each other at 30 a second at the most (slower on a slower display): a sweep
// grows by a few points a frame, and each present costs the display server a round trip.
constexpr std::chrono::milliseconds kShortestFrame{33};

// The notes shown in the title (window_title.h): posted and queued from any thread under
// `mutex`, shown by the window's thread.
struct TitleNotes {
  using Clock = std::chrono::steady_clock;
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
};

// An Alt key press that waits for its text to tell Alt from AltGr (window_keys.h); the window's
// thread's alone. The key as SDL's scan code and key code.
struct PendingAlt {
  bool waiting = false;
  int scancode = 0;
  int32_t sym = 0;
  uint8_t scan = 0;  // the PC scan code it gives
};

// What a lost X display finds (x11_lost_display.h): the window's threads (its own and its
// waker), whether the loss was taken, what it asks for and of which machine.
struct LostDisplayWatch {
  std::atomic<std::thread::id> window_thread{};
  std::atomic<std::thread::id> waker_thread{};
  std::atomic<bool> lost{false};
  std::atomic<void (*)(Machine&)> handler{nullptr};
  std::atomic<Machine*> machine{nullptr};
};

// The thread that wakes the window's event wait for the other threads (window_waker.h), with
// the wake-up asked of it.
struct WindowWaker {
  std::mutex mutex;
  std::condition_variable wanted;
  bool due = false;
  bool stop = false;
  std::thread thread;
};

struct WindowState {
  using Clock = std::chrono::steady_clock;
  SDL_Window* window = nullptr;
  // Where the picture is drawn: the window surface itself when its pixels are four 8-bit
  // channels, else a surface of that kind which is then blitted (converted) to the window.
  SDL_Surface* staging = nullptr;
  uint32_t mapped[16] = {};
  PictureScaler scaler;
  PictureRect fit{};
  SDL_Surface* last_target = nullptr;
  int last_width = 0, last_height = 0;
  uint64_t presented_generation = 0;
  bool presented_once = false;
  Clock::time_point last_present;
  std::chrono::milliseconds frame_interval{kShortestFrame};  // until the display says
  uint32_t wake_event = 0;
  WindowWaker waker;  // runs while the window is open and has its wake event
  std::string title;  // UTF-8
  TitleNotes title_notes;
  // When the title is next due to change (a note's time up).
  Clock::time_point title_due = Clock::time_point::max();
  // Fullscreen was entered from a maximised window, which leaving it gives back.
  bool full_from_maximised = false;
  // What the window asks of its machine (window.h).
  std::atomic<void (*)(Machine&)> close_handler{nullptr};
  void (*display_lost_handler)(Machine&) = nullptr;  // set before the window opens
  LostDisplayWatch lost_display;
  PendingAlt pending_alt;
  std::atomic<void (*)(Machine&, int, int)> click_handler{nullptr};
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kFramePixels);
  std::vector<uint8_t> shown = std::vector<uint8_t>(kFramePixels);  // palette indices shown
  BannerState banners;  // drawn over the picture, not into the framebuffer
};

}  // namespace pc
