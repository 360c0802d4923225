// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated CPU's interrupt instructions and vector table.
#include "platform/interrupts.h"

#include "platform/hardware/board.h"

InterruptHandler GetIntVec(uint8_t vector) {
  return Board::Get().GetVector(vector);
}

void SetIntVec(uint8_t vector, InterruptHandler handler) {
  Board::Get().SetVector(vector, handler);
}

void ChainInterrupt(InterruptHandler handler, Registers& regs) {
  Board::Get().CallAsInterrupt(handler, regs);
}

void Intr(uint8_t vector, Registers& regs) {
  Board::Get().CallAsInterrupt(GetIntVec(vector), regs);
}

void Disable() {
  Board::Get().Disable();
}
void Enable() {
  Board::Get().Enable();
}
void Halt() {
  Board::Get().Halt();
}
