// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard buffer: keys from the window, the --keys script and signal forwarding, handed
// to ReadKey/KeyPressed in DOS codes.
#include "platform/bios/keyboard.h"

#include <strings.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/dos/cp437.h"

namespace {

enum class ItemKind { kKey, kExtended, kPass, kShot };

struct ScriptItem {
  ItemKind kind;
  uint8_t code;
  std::string file;
};

struct NamedKey {
  const char* name;
  bool extended;
  uint8_t code;
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", false, 13}, {"Esc", false, 27}, {"Backspace", false, 8}, {"Tab", false, 9},
    {"lt", false, '<'},   {"Up", true, 72},   {"Down", true, 80},      {"Left", true, 75},
    {"Right", true, 77},  {"PgUp", true, 73}, {"PgDn", true, 81},      {"Home", true, 71},
    {"End", true, 79},    {"Ins", true, 82},  {"Del", true, 83},       {"F1", true, 59},
    {"F2", true, 60},     {"F3", true, 61},   {"F4", true, 62},        {"F5", true, 63},
    {"F6", true, 64},     {"F7", true, 65},   {"F8", true, 66},        {"F9", true, 67},
    {"F10", true, 68},    {"F11", true, 133}, {"F12", true, 134},
};

std::mutex mutex;
std::condition_variable arrived;
// Keys handed over from the script come before keys typed on the real keyboard.
std::deque<uint8_t> handed;
std::deque<uint8_t> typed;
std::deque<ScriptItem> script;
bool escape_when_script_ends = false;
// Set once the machine asks the program to end: from then on every look at the keyboard
// finds Escape, and an entry in progress is abandoned.
bool quit_requested = false;
ShotHandler shot_handler = nullptr;

// Moves script items into the buffer until a key is there or the script holds a pass.
// Returns true when a pass was taken (KeyPressed then sees no key). Unlocks around shots.
bool HandOver(std::unique_lock<std::mutex>& lock, bool reading) {
  while (handed.empty() && !script.empty()) {
    ScriptItem item = script.front();
    script.pop_front();
    switch (item.kind) {
      case ItemKind::kKey:
        handed.push_back(item.code);
        break;
      case ItemKind::kExtended:
        handed.push_back(0);
        handed.push_back(item.code);
        break;
      case ItemKind::kPass:
        if (!reading) return true;
        break;
      case ItemKind::kShot:
        if (shot_handler != nullptr) {
          ShotHandler handler = shot_handler;
          lock.unlock();
          handler(item.file);
          lock.lock();
        }
        break;
    }
  }
  // Headless, the keyboard is gone once the script is used up: the run ends as on a close.
  if (handed.empty() && typed.empty() && script.empty() && escape_when_script_ends) {
    quit_requested = true;
  }
  return false;
}

}  // namespace

void PushKey(uint8_t code) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    typed.push_back(code);
  }
  arrived.notify_all();
}

void PushExtendedKey(uint8_t scan) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    typed.push_back(0);
    typed.push_back(scan);
  }
  arrived.notify_all();
}

void EscapeForGood() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    quit_requested = true;
  }
  arrived.notify_all();
}

bool QuitRequested() {
  std::lock_guard<std::mutex> lock(mutex);
  return quit_requested;
}

bool SetKeyScript(const std::string& text, std::string& error) {
  std::deque<ScriptItem> items;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '<') {
      const size_t close = text.find('>', i);
      if (close == std::string::npos) {
        error = "unclosed '<' at position " + std::to_string(i + 1) + " (type '<' as <lt>)";
        return false;
      }
      const std::string name = text.substr(i + 1, close - i - 1);
      i = close + 1;
      if (strcasecmp(name.c_str(), "pass") == 0) {
        items.push_back({ItemKind::kPass, 0, {}});
        continue;
      }
      if (strncasecmp(name.c_str(), "shot ", 5) == 0) {
        std::string file = name.substr(5);
        while (!file.empty() && file.front() == ' ') file.erase(file.begin());
        if (file.empty()) {
          error = "<shot> needs a file name";
          return false;
        }
        items.push_back({ItemKind::kShot, 0, file});
        continue;
      }
      bool found = false;
      for (const NamedKey& key : kNamedKeys) {
        if (strcasecmp(name.c_str(), key.name) == 0) {
          items.push_back({key.extended ? ItemKind::kExtended : ItemKind::kKey, key.code, {}});
          found = true;
          break;
        }
      }
      if (!found) {
        error = "unknown key <" + name + ">";
        return false;
      }
      continue;
    }
    // A plain character, possibly in UTF-8.
    unsigned code_point = 0;
    const size_t length = DecodeUtf8(text, i, code_point);
    if (length == 0) {
      error = "invalid UTF-8 at position " + std::to_string(i + 1);
      return false;
    }
    const uint8_t byte = UnicodeToCp437(code_point);
    if (byte == 0) {
      error = "character at position " + std::to_string(i + 1) + " has no key";
      return false;
    }
    items.push_back({ItemKind::kKey, byte, {}});
    i += length;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    script = std::move(items);
  }
  arrived.notify_all();
  return true;
}

void SetEscapeWhenScriptEnds(bool on) {
  std::lock_guard<std::mutex> lock(mutex);
  escape_when_script_ends = on;
}

void SetShotHandler(ShotHandler handler) {
  std::lock_guard<std::mutex> lock(mutex);
  shot_handler = handler;
}

void ResetKeyboard() {
  std::lock_guard<std::mutex> lock(mutex);
  handed.clear();
  typed.clear();
  script.clear();
  escape_when_script_ends = false;
  quit_requested = false;
  shot_handler = nullptr;
}

uint8_t TakeKey() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    if (!quit_requested) HandOver(lock, true);
    if (quit_requested) return 27;
    if (!handed.empty() || !typed.empty()) break;
    arrived.wait(lock);
  }
  std::deque<uint8_t>& from = handed.empty() ? typed : handed;
  const uint8_t code = from.front();
  from.pop_front();
  return code;
}

bool KeyWaiting() {
  std::unique_lock<std::mutex> lock(mutex);
  if (!quit_requested && HandOver(lock, false)) return false;
  return quit_requested || !handed.empty() || !typed.empty();
}
