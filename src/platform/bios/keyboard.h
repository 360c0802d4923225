// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard buffer, fed by the front end and the --keys script. It serves the Crt calls
// ReadKey, KeyPressed and QuitRequested (platform/crt.h) itself.
#pragma once
#include <cstdint>
#include <string>

#include "platform/bios/keyboard_buffer.h"

namespace pc {

// Thread-safe: called by the window's event thread and by signal forwarding. Into `keys`, or
// the current machine's buffer.
void PushKey(KeyboardBuffer& keys, uint8_t code);          // a key that gives one byte (CP437)
void PushExtendedKey(KeyboardBuffer& keys, uint8_t scan);  // 0 followed by the PC scan code
void PushKey(uint8_t code);
void PushExtendedKey(uint8_t scan);

// The longest <wait MS>: ten minutes.
constexpr int kLongestScriptWait = 600000;
// Parses a key script; nothing else happens. On a syntax error returns false and says why.
bool ParseKeyScript(const std::string& text, KeyScript& script, std::string& error);
// Makes `script` the keys typed from now on, before the real keyboard's.
void InstallKeyScript(KeyScript script);
// Both at once (tests).
bool SetKeyScript(const std::string& text, std::string& error);
// Headless: once the script is used up, the next look at the keyboard requests the quit.
void SetEscapeWhenScriptEnds(bool on);

// Called for <shot FILE.png> with the file name, on the thread that looks at the keyboard.
void SetShotHandler(ShotHandler handler);

// For a screen of the machine's own (the port chooser) that also takes what NudgeKeyboard
// brings: waits until a key byte can be read (true; ReadKey then takes it at once), until a
// nudge came after `seen` or until `until` (false), and brings `seen` up to date.
bool AwaitKeyOrNudge(uint64_t& seen, KeyboardBuffer::Clock::time_point until);
uint64_t KeyboardNudges();
void NudgeKeyboard(KeyboardBuffer& keys);
void NudgeKeyboard();

// The quit taken (quit.h) or, headless, the script used up: keys still waiting and the rest of
// the script are dropped, every look at the keyboard finds Escape from now on and
// QuitRequested() tells an entry to give up, so the program takes its orderly exit at once. In
// `keys`, or the current machine's buffer.
void EscapeForGood(KeyboardBuffer& keys);
void EscapeForGood();

}  // namespace pc
