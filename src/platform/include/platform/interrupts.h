// SPDX-License-Identifier: GPL-2.0-or-later
// Interrupt vector table, CLI/STI, HLT and software interrupts of the emulated CPU.
// Hardware interrupts (UART receive, timer tick 1Ch) are delivered one at a time on one
// platform thread, only while the main line has interrupts enabled.
#pragma once
#include <cstdint>

#include "platform/registers.h"

InterruptHandler GetIntVec(uint8_t vector);
void SetIntVec(uint8_t vector, InterruptHandler handler);

// Calls a saved handler as an interrupt would (flags pushed, interrupts off inside, the
// caller's interrupt state back afterwards). A null handler does nothing.
void ChainInterrupt(InterruptHandler handler, Registers& regs);
// INT n from the calling thread.
void Intr(uint8_t vector, Registers& regs);

void Disable();  // CLI
void Enable();   // STI
// HLT: returns after the next interrupt has been delivered. An interrupt delivered since the
// previous Halt returned makes this one return at once, so no wake-up is lost.
void Halt();
