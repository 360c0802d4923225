// SPDX-License-Identifier: GPL-2.0-or-later
// Windows serial port names and line settings, apart from the Win32 calls so that both can be
// tested on any host.
#pragma once
#include <cstdint>
#include <string>

#include "platform/hardware/serial_line.h"

namespace pc {

// The device path of a Windows serial port: "COM5", "com5:" and "\\.\COM5" give "\\.\COM5";
// any other "\\.\NAME" (a virtual port driver's own name) stays as it is. "" when `name` is
// not a port name.
std::string ComDevicePath(const std::string& name);
// The name to show for a port: "COM5" for all of the above.
std::string ComPortLabel(const std::string& name);

// The DCB values for the UART's frame, with the Win32 codes for parity (NOPARITY 0, ODDPARITY 1,
// EVENPARITY 2, MARKPARITY 3, SPACEPARITY 4) and stop bits (ONESTOPBIT 0, ONE5STOPBITS 1,
// TWOSTOPBITS 2).
struct ComFrame {
  uint32_t baud = 9600;
  uint8_t byte_size = 8;
  uint8_t parity = 0;
  uint8_t stop_bits = 0;
  bool parity_check = false;
};
ComFrame ComFrameFor(const LineFrame& line);

}  // namespace pc
