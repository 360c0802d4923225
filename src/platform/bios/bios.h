// SPDX-License-Identifier: GPL-2.0-or-later
// What the vectors hold at power-on: the BIOS serial service (14h) on the emulated ports, a
// BIOS timer hook (1Ch) that does nothing, hardware interrupt entries that acknowledge and mask
// an interrupt nobody claimed, and a bare return everywhere else.
#pragma once
#include <cstdint>

#include "platform/interrupts.h"

InterruptHandler DefaultVector(uint8_t vector);

// Interrupt 14h: AH 0 initialise (AL = baud, parity, stop and word bits), 1 send AL, 2 receive,
// 3 status, on the port DX names (0 COM1, 1 COM2). AH returns the line status.
void BiosSerialService(Registers& regs);
