// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the banners over the window's picture, a part of the window's state
// (window_state.h). The calls that use it are in window_banner.h.
#pragma once
#include <chrono>
#include <mutex>
#include <string>

namespace pc {

struct BannerState {
  using Clock = std::chrono::steady_clock;
  std::string (*source)() = nullptr;  // the lasting line, asked by the window's thread
  std::string lasting;
  std::mutex mutex;  // guards the note, which any thread may post
  std::string note;
  Clock::time_point note_until = Clock::time_point::min();
  bool changed = false;  // since the window last drew the banners (under the mutex)
};

}  // namespace pc
