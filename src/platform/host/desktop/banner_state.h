// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the banners over the window's picture, a part of the window's state
// (window_state.h). The calls that use it are in window_banner.h.
#pragma once
#include <chrono>
#include <mutex>
#include <string>

namespace pc {

class Machine;  // machine_state.h

struct BannerState {
  using Clock = std::chrono::steady_clock;
  // The lasting line, asked by the window's thread of the machine whose window it is.
  std::string (*source)(Machine& machine) = nullptr;
  std::string lasting;
  std::mutex mutex;  // guards the note, which any thread may post
  std::string note;
  Clock::time_point note_until = Clock::time_point::min();
  bool changed = false;  // since the window last drew the banners (under the mutex)
};

}  // namespace pc
