// SPDX-License-Identifier: GPL-2.0-or-later
// The termios form of a line frame, for the tty line.
#pragma once
#include <termios.h>

#include "platform/hardware/serial_line.h"

namespace pc {

// Raw mode with the frame's rate, word length, stop bits and parity (mark and space where the
// host has them).
void SetLineSettings(termios& settings, const LineFrame& frame);

}  // namespace pc
