// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard buffer behind ReadKey/KeyPressed, fed by the front end and the --keys script.
#pragma once
#include <cstdint>
#include <string>

// What ReadKey and KeyPressed take: the next key byte (waits for one), and whether one waits.
uint8_t TakeKey();
bool KeyWaiting();

// Thread-safe: called by the window's event thread and by signal forwarding.
void PushKey(uint8_t code);          // a key that gives one byte (code page 437)
void PushExtendedKey(uint8_t scan);  // 0 followed by the PC scan code

// Parses a key script (see `fqm --help`). On a syntax error returns false and says why.
bool SetKeyScript(const std::string& script, std::string& error);
// Headless: once the script is used up, the next look at the keyboard types Escape.
void SetEscapeWhenScriptEnds(bool on);

// Called for <shot FILE.png> with the file name, on the thread that looks at the keyboard.
using ShotHandler = void (*)(const std::string& file);
void SetShotHandler(ShotHandler handler);

// Empties the buffer and the script (tests).
void ResetKeyboard();

// Window close and SIGINT/SIGTERM: the rest of the script is dropped and Escape is typed, so
// the program takes its orderly exit at its next look at the keyboard.
void TypeEscapeNow();
