// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard, speaker, timing and text console of the emulated PC.
#pragma once
#include <cstdint>
#include <string>

// Blocking read of one key byte; an extended key arrives as 0, then its scan code.
uint8_t ReadKey();
// True when a key byte is waiting.
bool KeyPressed();
// True once the machine has been asked to end the program (its window closed, a terminating
// signal, headless: the key script used up). ReadKey and KeyPressed then give Escape for good.
bool QuitRequested();

void Sound(unsigned hz);
void NoSound();
// Waits `ms` milliseconds (precisely, without spinning).
void Delay(unsigned ms);

// Text console. Texts are code page 437 and shown in the host's encoding.
void ClrScr();
void WriteText(const std::string& text);
void WriteLine(const std::string& text = std::string());
