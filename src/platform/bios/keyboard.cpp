// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard buffer: keys from the window, the --keys script and signal forwarding, handed
// to ReadKey/KeyPressed in DOS codes.
#include "platform/bios/keyboard.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/crt.h"
#include "platform/dos/cp437.h"
#include "platform/host/system/translate.h"
#include "platform/machine_state.h"

namespace pc {

namespace {

using ItemKind = KeyScriptItem::Kind;
using Steady = KeyboardBuffer::Clock;

// One key that <NAME> can stand for. `extended` decides how it is delivered: "Enter" gives the
// single byte 13, "Up" gives 0 and then 72.
struct NamedKey {
  const char* name;
  bool extended;
  uint8_t code;
};

// Names match in either case. '<' needs the name "lt" because a bare one opens a name; '>' needs
// none, as outside a name it is a plain character.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", false, 13}, {"Esc", false, 27}, {"Backspace", false, 8}, {"Tab", false, 9},
    {"lt", false, '<'},   {"Up", true, 72},   {"Down", true, 80},      {"Left", true, 75},
    {"Right", true, 77},  {"PgUp", true, 73}, {"PgDn", true, 81},      {"Home", true, 71},
    {"End", true, 79},    {"Ins", true, 82},  {"Del", true, 83},       {"F1", true, 59},
    {"F2", true, 60},     {"F3", true, 61},   {"F4", true, 62},        {"F5", true, 63},
    {"F6", true, 64},     {"F7", true, 65},   {"F8", true, 66},        {"F9", true, 67},
    {"F10", true, 68},    {"F11", true, 133}, {"F12", true, 134},
};

// Moves script items into the buffer until a key is there or the script holds a pass.
// Returns true when a pass was taken (KeyPressed then sees no key). Unlocks around shots.
bool HandOver(KeyboardBuffer& k, std::unique_lock<std::mutex>& lock, bool reading) {
  // A <wait> stays in force until a look at the keyboard finds its end passed, however soon
  // after it began (even at once, for <wait 0>): only then does the script go on.
  if (k.script_waits_until != Steady::time_point{} && k.script_waits_until <= Steady::now()) {
    k.script_waits_until = {};
  }
  // Taken after the check above, so a wait that has just ended lets the script go on in this same
  // call.
  const bool waiting = k.script_waits_until != Steady::time_point{};
  // Stops as soon as `handed` holds a byte. A <shot> or <pass> behind a key therefore takes effect
  // only after that key's bytes have been read.
  while (!waiting && k.handed.empty() && !k.script.empty()) {
    KeyScriptItem item = k.script.front();
    k.script.pop_front();
    switch (item.kind) {
      case ItemKind::kKey:
        k.handed.push_back(item.code);
        break;
      case ItemKind::kExtended:
        // Both bytes go in together, and `handed` is read before `typed`, so no typed key can come
        // between the 0 and its code.
        k.handed.push_back(0);
        k.handed.push_back(item.code);
        break;
      case ItemKind::kPass:
        // Only KeyPressed takes a pass, as one answer of "no key": with "<pass>a" it says false,
        // then true. The callers that wait for a key skip it.
        if (!reading) return true;
        break;
      case ItemKind::kWait:
        // Leaving here also skips the end-of-script test below, whose `waiting` was set before
        // this wait began. A script that ends in <wait> so lasts until the wait is over.
        k.script_waits_until = Steady::now() + std::chrono::milliseconds(item.wait_ms);
        return false;
      case ItemKind::kShot:
        if (k.shot_handler != nullptr) {
          ShotHandler handler = k.shot_handler;
          // The mutex is not recursive, so a handler that called back into the buffer would
          // deadlock if it ran under the lock. The queues may change meanwhile; the loop condition
          // looks at them afresh.
          lock.unlock();
          handler(item.file);
          lock.lock();
        }
        break;
    }
  }
  // Headless, the keyboard is gone once the script is used up: the run ends as on a close.
  if (k.handed.empty() && k.typed.empty() && k.script.empty() && !waiting &&
      k.escape_when_script_ends) {
    // Set directly, since EscapeForGood would lock the mutex already held here. The callers test
    // the flag right after this call.
    k.quit_requested = true;
  }
  return false;
}

}  // namespace

void PushKey(KeyboardBuffer& k, uint8_t code) {
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    k.typed.push_back(code);
  }
  k.arrived.notify_all();
}

// Both bytes are added under one lock, so a key pushed by another thread cannot land between them.
void PushExtendedKey(KeyboardBuffer& k, uint8_t scan) {
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    k.typed.push_back(0);
    k.typed.push_back(scan);
  }
  k.arrived.notify_all();
}

void PushKey(uint8_t code) {
  PushKey(CurrentMachine().keyboard, code);
}

void PushExtendedKey(uint8_t scan) {
  PushExtendedKey(CurrentMachine().keyboard, scan);
}

// Sets only the flag and leaves the queues alone: readers test the flag first. The notification
// wakes a ReadKey that is blocked with no key.
void EscapeForGood(KeyboardBuffer& k) {
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    k.quit_requested = true;
  }
  k.arrived.notify_all();
}

void EscapeForGood() {
  EscapeForGood(CurrentMachine().keyboard);
}

}  // namespace pc

using namespace pc;

// Reads the flag without calling HandOver, so asking does not move the script on.
bool QuitRequested() {
  KeyboardBuffer& k = CurrentMachine().keyboard;
  std::lock_guard<std::mutex> lock(k.mutex);
  return k.quit_requested;
}

namespace pc {

// Each turn of the loop takes one item. On failure `items` keeps what was parsed so far, so it
// must not be used. Positions in the messages count bytes from 1: in "ab<x" the unclosed '<' is at
// 3.
bool ParseKeyScript(const std::string& text, KeyScript& items, std::string& error) {
  items.clear();
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '<') {
      const size_t close = text.find('>', i);
      if (close == std::string::npos) {
        error = Tr("unclosed '<' at position %s (type '<' as <lt>)", {std::to_string(i + 1)});
        return false;
      }
      const std::string name = text.substr(i + 1, close - i - 1);
      // Moved past the '>' before the name is looked at, so each branch below can simply continue.
      i = close + 1;
      if (strcasecmp(name.c_str(), "pass") == 0) {
        items.push_back({ItemKind::kPass, 0, 0, {}});
        continue;
      }
      if (strncasecmp(name.c_str(), "wait ", 5) == 0) {
        const std::string number = name.substr(5);
        char* end = nullptr;
        const long ms = std::strtol(number.c_str(), &end, 10);
        // The first character must be a digit because strtol itself would accept leading blanks
        // and a sign. A number too large for it comes back as the largest long, which the upper
        // limit refuses.
        if (number.empty() || number[0] < '0' || number[0] > '9' || *end != '\0' || ms < 0 ||
            ms > kLongestScriptWait) {
          error = "<wait MS> takes milliseconds from 0 to " + std::to_string(kLongestScriptWait);
          return false;
        }
        items.push_back({ItemKind::kWait, 0, static_cast<int>(ms), {}});
        continue;
      }
      if (strncasecmp(name.c_str(), "shot ", 5) == 0) {
        std::string file = name.substr(5);
        while (!file.empty() && file.front() == ' ') file.erase(file.begin());
        if (file.empty()) {
          error = "<shot> needs a file name";
          return false;
        }
        items.push_back({ItemKind::kShot, 0, 0, file});
        continue;
      }
      bool found = false;
      for (const NamedKey& key : kNamedKeys) {
        if (strcasecmp(name.c_str(), key.name) == 0) {
          items.push_back({key.extended ? ItemKind::kExtended : ItemKind::kKey, key.code, 0, {}});
          found = true;
          break;
        }
      }
      if (!found) {
        error = Tr("unknown key <%s>", {name});
        return false;
      }
      continue;
    }
    // A plain character, possibly in UTF-8.
    unsigned code_point = 0;
    const size_t length = DecodeUtf8(text, i, code_point);
    if (length == 0) {
      error = Tr("invalid UTF-8 at position %s", {std::to_string(i + 1)});
      return false;
    }
    // 0 means "no such character" here, so a NUL in the text is refused as well.
    const uint8_t byte = UnicodeToCp437(code_point);
    if (byte == 0) {
      error = Tr("character at position %s has no key", {std::to_string(i + 1)});
      return false;
    }
    items.push_back({ItemKind::kKey, byte, 0, {}});
    // Advances by the bytes decoded, not by one: "é" takes two bytes of the script and gives one
    // key byte, 130.
    i += length;
  }
  return true;
}

void InstallKeyScript(KeyScript items) {
  KeyboardBuffer& k = CurrentMachine().keyboard;
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    // Replaces what is left of the old script and its wait. Bytes already in `handed` stay and are
    // read first.
    k.script.assign(items.begin(), items.end());
    k.script_waits_until = {};
  }
  k.arrived.notify_all();
}

bool SetKeyScript(const std::string& text, std::string& error) {
  KeyScript items;
  // Parsed in full before anything is installed, so a faulty text leaves the script in force
  // untouched.
  if (!ParseKeyScript(text, items, error)) return false;
  InstallKeyScript(std::move(items));
  return true;
}

void SetEscapeWhenScriptEnds(bool on) {
  KeyboardBuffer& k = CurrentMachine().keyboard;
  std::lock_guard<std::mutex> lock(k.mutex);
  k.escape_when_script_ends = on;
}

void SetShotHandler(ShotHandler handler) {
  KeyboardBuffer& k = CurrentMachine().keyboard;
  std::lock_guard<std::mutex> lock(k.mutex);
  k.shot_handler = handler;
}

namespace {

// Waits for the next change of the buffer, for the end of a script's <wait> (at once where that
// end has passed already), or until `until`.
void AwaitChange(KeyboardBuffer& k, std::unique_lock<std::mutex>& lock,
                 Steady::time_point until = Steady::time_point::max()) {
  // Wakes the caller when the script may go on; its loop then calls HandOver again.
  if (k.script_waits_until != Steady::time_point{}) until = std::min(until, k.script_waits_until);
  // The largest time point stands for no limit. It is kept away from wait_until, where converting
  // it to another clock could overflow.
  if (until == Steady::time_point::max()) {
    k.arrived.wait(lock);
  } else {
    k.arrived.wait_until(lock, until);
  }
}

}  // namespace

}  // namespace pc

uint8_t ReadKey() {
  KeyboardBuffer& k = CurrentMachine().keyboard;
  std::unique_lock<std::mutex> lock(k.mutex);
  for (;;) {
    // HandOver can itself request the quit, so the flag is tested again after it.
    if (!k.quit_requested) HandOver(k, lock, true);
    if (k.quit_requested) return 27;
    if (!k.handed.empty() || !k.typed.empty()) break;
    AwaitChange(k, lock);
  }
  // An extended key takes two calls: the first returns 0, the second its code.
  std::deque<uint8_t>& from = k.handed.empty() ? k.typed : k.handed;
  const uint8_t code = from.front();
  from.pop_front();
  return code;
}

bool KeyPressed() {
  KeyboardBuffer& k = CurrentMachine().keyboard;
  std::unique_lock<std::mutex> lock(k.mutex);
  if (!k.quit_requested && HandOver(k, lock, false)) return false;
  // A requested quit counts as a key, so a program that polls goes on to ReadKey and gets Escape.
  return k.quit_requested || !k.handed.empty() || !k.typed.empty();
}

namespace pc {

bool AwaitKeyOrNudge(uint64_t& seen, KeyboardBuffer::Clock::time_point until) {
  KeyboardBuffer& k = CurrentMachine().keyboard;
  std::unique_lock<std::mutex> lock(k.mutex);
  for (;;) {
    if (!k.quit_requested) HandOver(k, lock, true);
    // Keys come before nudges. With both there, `seen` stays behind and a later call still reports
    // the nudge.
    if (k.quit_requested || !k.handed.empty() || !k.typed.empty()) return true;
    if (k.nudges != seen) {
      // Nudges are merged: if the count went from 3 to 5, one return of false covers both.
      seen = k.nudges;
      return false;
    }
    // Tested last, so a time already past still gives one full look at keys and nudges.
    if (Steady::now() >= until) return false;
    AwaitChange(k, lock, until);
  }
}

uint64_t KeyboardNudges() {
  KeyboardBuffer& k = CurrentMachine().keyboard;
  std::lock_guard<std::mutex> lock(k.mutex);
  return k.nudges;
}

void NudgeKeyboard(KeyboardBuffer& k) {
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    // A count, unlike a bare notification, is still noticed by a reader that was not waiting when
    // the nudge came.
    ++k.nudges;
  }
  k.arrived.notify_all();
}

void NudgeKeyboard() {
  NudgeKeyboard(CurrentMachine().keyboard);
}

}  // namespace pc
