// SPDX-License-Identifier: GPL-2.0-or-later
// Window key presses as DOS key codes.
#include "platform/host/desktop/window_keys.h"

#include <string>

#include "platform/bios/keyboard.h"
#include "platform/dos/cp437.h"

namespace pc {

namespace {

// The PC scan code that Alt with the key at this position gives, or 0: the letters, the digit
// row, "-" and "=".
uint8_t AltScan(SDL_Scancode code) {
  // A to Z in the order of SDL's scan codes (alphabetical).
  static const uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                       49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return kLetters[code - SDL_SCANCODE_A];
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) {
    return static_cast<uint8_t>(120 + (code - SDL_SCANCODE_1));  // 1 ... 9, then 0
  }
  if (code == SDL_SCANCODE_MINUS) return 130;
  if (code == SDL_SCANCODE_EQUALS) return 131;
  return 0;
}

// A waiting Alt key that brought no text gives its Alt code now.
void SettlePendingAlt(KeyboardBuffer& keys, PendingAlt& pending) {
  if (!pending.waiting) return;
  pending.waiting = false;
  PushExtendedKey(keys, pending.scan);
}

// Keys that give no text: cursor and function keys as 0 + PC scan code, the control keys as
// their byte. Returns false for keys that come as text input (or not at all).
bool PushNonTextKey(KeyboardBuffer& keys, const SDL_Keysym& key) {
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      PushKey(keys, 13);
      return true;
    case SDLK_ESCAPE:
      PushKey(keys, 27);
      return true;
    case SDLK_BACKSPACE:
      PushKey(keys, 8);
      return true;
    case SDLK_TAB:
      if (shift) {
        PushExtendedKey(keys, 15);
      } else {
        PushKey(keys, 9);
      }
      return true;
    default:
      break;
  }
  struct Scan {
    SDL_Keycode sym;
    uint8_t scan;
  };
  static const Scan kScans[] = {
      {SDLK_UP, 72},       {SDLK_DOWN, 80}, {SDLK_LEFT, 75}, {SDLK_RIGHT, 77},  {SDLK_PAGEUP, 73},
      {SDLK_PAGEDOWN, 81}, {SDLK_HOME, 71}, {SDLK_END, 79},  {SDLK_INSERT, 82}, {SDLK_DELETE, 83},
      {SDLK_F1, 59},       {SDLK_F2, 60},   {SDLK_F3, 61},   {SDLK_F4, 62},     {SDLK_F5, 63},
      {SDLK_F6, 64},       {SDLK_F7, 65},   {SDLK_F8, 66},   {SDLK_F9, 67},     {SDLK_F10, 68},
  };
  for (const Scan& s : kScans) {
    if (key.sym == s.sym) {
      PushExtendedKey(keys, s.scan);
      return true;
    }
  }
  // Without Num Lock the keypad is the cursor block.
  if ((key.mod & KMOD_NUM) == 0) {
    static const Scan kKeypad[] = {
        {SDLK_KP_8, 72}, {SDLK_KP_2, 80}, {SDLK_KP_4, 75}, {SDLK_KP_6, 77}, {SDLK_KP_9, 73},
        {SDLK_KP_3, 81}, {SDLK_KP_7, 71}, {SDLK_KP_1, 79}, {SDLK_KP_0, 82}, {SDLK_KP_PERIOD, 83},
    };
    for (const Scan& s : kKeypad) {
      if (key.sym == s.sym) {
        PushExtendedKey(keys, s.scan);
        return true;
      }
    }
  }
  // Ctrl with a letter gives its control code, as on the PC; SDL sends no text for it.
  if ((key.mod & KMOD_CTRL) != 0 && (key.mod & KMOD_ALT) == 0 && key.sym >= SDLK_a &&
      key.sym <= SDLK_z) {
    PushKey(keys, static_cast<uint8_t>(key.sym - SDLK_a + 1));
    return true;
  }
  return false;
}

// Typed text in the user's layout: each character as its code page 437 byte; characters that
// code page 437 lacks are dropped.
void PushText(KeyboardBuffer& keys, const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned code_point = 0;
    const size_t length = DecodeUtf8(text, i, code_point);
    i += length == 0 ? 1 : length;  // a broken sequence is passed over byte by byte
    if (length == 0 || code_point < 0x20 || code_point == 0x7F) continue;
    const uint8_t byte = UnicodeToCp437(code_point);
    if (byte != 0) PushKey(keys, byte);
  }
}

// Whether `text` is the key's own character in either case (what Alt leaves of it).
bool IsKeysOwnText(const std::string& text, SDL_Keycode sym) {
  unsigned code_point = 0;
  if (text.empty() || DecodeUtf8(text, 0, code_point) != text.size()) return false;
  // Capitals of ASCII and Latin-1 to small letters: Shift with Alt is still Alt.
  const auto lower = [](unsigned c) {
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 32 : c;
  };
  return lower(code_point) == lower(static_cast<unsigned>(sym));
}

}  // namespace

void WindowKeyDown(KeyboardBuffer& keys, PendingAlt& pending, const SDL_Keysym& key) {
  SettlePendingAlt(keys, pending);
  if (PushNonTextKey(keys, key)) return;
  if ((key.mod & KMOD_ALT) == 0) return;  // its text follows
  const uint8_t scan = AltScan(key.scancode);
  if (scan == 0) return;
  pending = {true, static_cast<int>(key.scancode), key.sym, scan};
}

void WindowKeyUp(KeyboardBuffer& keys, PendingAlt& pending, const SDL_Keysym& key) {
  if (pending.waiting && key.scancode == pending.scancode) SettlePendingAlt(keys, pending);
}

void WindowTextInput(KeyboardBuffer& keys, PendingAlt& pending, const char* utf8) {
  const std::string text = utf8;
  if (pending.waiting) {
    pending.waiting = false;
    if (IsKeysOwnText(text, pending.sym)) {
      PushExtendedKey(keys, pending.scan);
      return;
    }
  }
  PushText(keys, text);
}

}  // namespace pc
