// SPDX-License-Identifier: GPL-2.0-or-later
// The CPU's register record that interrupt handlers take, and what a vector holds.
#pragma once
#include <cstdint>

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, flags = 0;
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
};

using InterruptHandler = void (*)(Registers& regs);
