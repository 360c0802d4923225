// SPDX-License-Identifier: GPL-2.0-or-later
// The Crt services on the machine's parts: the speaker, the console, and Delay on the host's
// monotonic clock. ReadKey, KeyPressed and QuitRequested are served by the keyboard buffer
// (bios/keyboard.cpp).
#include "platform/crt.h"

#include "platform/dos/console.h"
#include "platform/host/desktop/speaker.h"
#include "platform/host/system/host_os.h"

using namespace pc;

void Sound(unsigned hz) {
  SetSpeakerTone(hz);
}

void NoSound() {
  SetSpeakerTone(0);
}

void Delay(unsigned ms) {
  HostSleepUntil(HostClock::now() + std::chrono::milliseconds(ms));
}

void ClrScr() {
  ClearConsole();
}

void WriteText(const std::string& text) {
  WriteConsole(text);
}

void WriteLine(const std::string& text) {
  WriteConsole(text + "\n");
}
