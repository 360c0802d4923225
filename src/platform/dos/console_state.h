// SPDX-License-Identifier: GPL-2.0-or-later
// The text console's state, a part of the machine (machine_state.h): what the text screen shows
// and the reports kept for the way out. The calls that use it are in console.h.
#pragma once
#include <atomic>
#include <mutex>
#include <string>

namespace pc {

struct ConsoleState {
  // Whether the last text written left a line unfinished.
  std::atomic<bool> line_open{false};
  std::mutex mutex;
  std::string screen_text;  // UTF-8, since the last clear
  std::string reports;
  std::string notes;  // said by SayNote, one a line
  std::atomic<void (*)(const std::string&)> exit_viewer{nullptr};
  std::atomic<void (*)(const std::string&)> note_viewer{nullptr};
};

}  // namespace pc
