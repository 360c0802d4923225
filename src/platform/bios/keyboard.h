// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard buffer behind ReadKey/KeyPressed, fed by the front end and the --keys script.
#pragma once
#include <cstdint>
#include <string>

// What ReadKey and KeyPressed take: the next key byte (waits for one), and whether one waits.
uint8_t TakeKey();
bool KeyWaiting();
// The Crt unit's QuitRequested (crt.h) is the keyboard's answer: true once EscapeForGood ran.
bool QuitRequested();

// Thread-safe: called by the window's event thread and by signal forwarding.
void PushKey(uint8_t code);          // a key that gives one byte (code page 437)
void PushExtendedKey(uint8_t scan);  // 0 followed by the PC scan code

// Parses a key script (see `fqm --help`). On a syntax error returns false and says why.
bool SetKeyScript(const std::string& script, std::string& error);
// Headless: once the script is used up, the next look at the keyboard requests the quit.
void SetEscapeWhenScriptEnds(bool on);

// Called for <shot FILE.png> with the file name, on the thread that looks at the keyboard.
using ShotHandler = void (*)(const std::string& file);
void SetShotHandler(ShotHandler handler);

// Empties the buffer and the script (tests).
void ResetKeyboard();

// The quit taken (quit.h) or, headless, the script used up: keys still waiting and the rest of
// the script are dropped, every look at the keyboard finds Escape from now on and
// QuitRequested() tells an entry to give up, so the program takes its orderly exit at once.
void EscapeForGood();
