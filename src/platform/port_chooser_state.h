// SPDX-License-Identifier: GPL-2.0-or-later
// The port chooser's part of the machine (port_chooser.h): the click the window hands over
// while it is up, and the screen it last drew.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace pc {

// The chooser's state in the machine: the click the window hands over, the text last drawn.
struct PortChooserState {
  std::mutex mutex;
  bool click_pending = false;
  int click_x = 0, click_y = 0;
  std::atomic<bool> up{false};
  std::vector<std::string> text;  // the screen last drawn, a line of 80 characters a row
};

}  // namespace pc
