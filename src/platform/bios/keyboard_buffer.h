// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard buffer's state, a part of the machine (machine_state.h), and the key script's
// items it holds. The calls that use it are in keyboard.h.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace pc {

// A key script (see `fqm --help`) as items: keys, <pass>, <shot FILE>, <wait MS>.
struct KeyScriptItem {
  enum class Kind { kKey, kExtended, kPass, kShot, kWait };
  Kind kind = Kind::kKey;
  uint8_t code = 0;  // the key byte or scan code
  int wait_ms = 0;   // <wait MS>
  std::string file;  // <shot FILE>
  bool operator==(const KeyScriptItem&) const = default;
};
using KeyScript = std::vector<KeyScriptItem>;

// Called for <shot FILE.png> with the file name (keyboard.h).
using ShotHandler = void (*)(const std::string& file);

// The buffer of one machine; the calls in keyboard.h use the current machine's.
struct KeyboardBuffer {
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  std::condition_variable arrived;
  // Keys handed over from the script come before keys typed on the real keyboard.
  std::deque<uint8_t> handed;
  std::deque<uint8_t> typed;
  std::deque<KeyScriptItem> script;
  // A <wait MS> holds the script back until then (the real keyboard is not held).
  Clock::time_point script_waits_until{};
  uint64_t nudges = 0;
  bool escape_when_script_ends = false;
  // Set once the machine asks the program to end: from then on every look at the keyboard
  // finds Escape, and an entry in progress is abandoned.
  bool quit_requested = false;
  ShotHandler shot_handler = nullptr;
};

}  // namespace pc
