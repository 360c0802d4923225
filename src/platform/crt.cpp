// SPDX-License-Identifier: GPL-2.0-or-later
// The Crt services on the machine's parts: the keyboard buffer, the speaker, the console, and
// Delay on the host's monotonic clock.
#include "platform/crt.h"

#include <time.h>

#include <cerrno>

#include "platform/bios/keyboard.h"
#include "platform/dos/console.h"
#include "platform/host/speaker.h"

uint8_t ReadKey() {
  return TakeKey();
}

bool KeyPressed() {
  return KeyWaiting();
}

bool QuitRequested() {
  return QuitAsked();
}

void Sound(unsigned hz) {
  SetSpeakerTone(hz);
}

void NoSound() {
  SetSpeakerTone(0);
}

void Delay(unsigned ms) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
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
