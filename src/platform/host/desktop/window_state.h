// SPDX-License-Identifier: GPL-2.0-or-later
// The window's state, a part of the machine (machine_state.h): the SDL window, how the picture
// is fitted into it and what it shows. The calls that use it are in window.h; all but the
// handlers and the wake event are the window thread's alone.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/desktop/banner_state.h"
#include "platform/video/picture_fit.h"
#include "platform/video/video_state.h"

struct SDL_Window;
struct SDL_Surface;

namespace pc {

// Frames follow each other at 30 a second at the most (slower on a slower display): a sweep
// grows by a few points a frame, and each present costs the display server a round trip.
constexpr std::chrono::milliseconds kShortestFrame{33};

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
  std::string title;  // UTF-8
  // When the title is next due to change (a note's time up).
  Clock::time_point title_due = Clock::time_point::max();
  // Fullscreen was entered from a maximised window, which leaving it gives back.
  bool full_from_maximised = false;
  std::atomic<void (*)()> close_handler{nullptr};
  void (*display_lost_handler)() = nullptr;  // set before the window opens
  std::atomic<void (*)(int, int)> click_handler{nullptr};
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kFramePixels);
  std::vector<uint8_t> shown = std::vector<uint8_t>(kFramePixels);  // palette indices shown
  BannerState banners;  // drawn over the picture, not into the framebuffer
};

}  // namespace pc
