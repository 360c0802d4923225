// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS of the emulated PC: the power-on interrupt vectors and the serial service
// (interrupt 14h).
//
// The BIOS reaches the devices as a real one does: through the port instructions.
#pragma once
#include <cstdint>

#include "platform/interrupts.h"

namespace pc {

// What the vectors hold at power-on: the BIOS serial service (14h) on the emulated ports, a
// BIOS timer hook (1Ch) that does nothing, hardware interrupt entries that acknowledge and mask
// an interrupt nobody claimed, and a bare return everywhere else.
InterruptHandler PowerOnVector(uint8_t vector);
// Fills the whole vector table with them, as the BIOS does at power-on.
void InstallPowerOnVectors();

// Interrupt 14h: AH 0 initialise (AL = baud, parity, stop and word bits), 1 send AL, 2 receive,
// 3 status, on the port DX names (0 COM1, 1 COM2). AH returns the line status.
void BiosSerialService(Registers& regs);

}  // namespace pc
