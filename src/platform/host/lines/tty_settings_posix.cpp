// SPDX-License-Identifier: GPL-2.0-or-later
// The termios form of a line frame: raw mode, the nearest standard speed, the frame's bits.
#include <termios.h>

#include <cstdlib>

#include "platform/host/lines/tty_settings.h"

namespace pc {

namespace {

// The termios speed for a standard rate; the nearest one the host has for a rate it lacks.
speed_t SpeedFor(uint32_t baud) {
  struct Speed {
    uint32_t baud;
    speed_t speed;
  };
  static const Speed kSpeeds[] = {
      {50, B50},       {75, B75},         {110, B110},   {134, B134},     {150, B150},
      {200, B200},     {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
      {2400, B2400},   {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
      {57600, B57600}, {115200, B115200},
  };
  const Speed* best = &kSpeeds[0];
  for (const Speed& speed : kSpeeds) {
    if (std::labs(static_cast<long>(speed.baud) - static_cast<long>(baud)) <
        std::labs(static_cast<long>(best->baud) - static_cast<long>(baud))) {
      best = &speed;
    }
  }
  return best->speed;
}

}  // namespace

void SetLineSettings(termios& settings, const LineFrame& frame) {
  cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
  settings.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
  settings.c_cflag |= CLOCAL | CREAD;
  static const tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  settings.c_cflag |= kSizes[(frame.data_bits - 5) & 0x03];
  // With five data bits the device's UART makes the second stop bit half long, as ours does.
  if (frame.stop_bits != LineFrame::StopBits::kOne) settings.c_cflag |= CSTOPB;
  using Parity = LineFrame::Parity;
  if (frame.parity != Parity::kNone) settings.c_cflag |= PARENB;
  if (frame.parity == Parity::kOdd || frame.parity == Parity::kMark) settings.c_cflag |= PARODD;
#ifdef CMSPAR
  // Mark and space: the parity bit stands still (CMSPAR with PARODD is mark).
  if (frame.parity == Parity::kMark || frame.parity == Parity::kSpace) settings.c_cflag |= CMSPAR;
#endif
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  cfsetispeed(&settings, SpeedFor(frame.baud));
  cfsetospeed(&settings, SpeedFor(frame.baud));
}

}  // namespace pc
