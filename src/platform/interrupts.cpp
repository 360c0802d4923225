// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated CPU's interrupt instructions and vector table.
#include "platform/interrupts.h"

#include "platform/emulated_pc.h"

InterruptHandler GetIntVec(uint8_t vector) {
  return EmulatedPc::Get().GetVector(vector);
}

void SetIntVec(uint8_t vector, InterruptHandler handler) {
  EmulatedPc::Get().SetVector(vector, handler);
}

void ChainInterrupt(InterruptHandler handler, Registers& regs) {
  EmulatedPc::Get().CallAsInterrupt(handler, regs);
}

void Intr(uint8_t vector, Registers& regs) {
  EmulatedPc::Get().CallAsInterrupt(GetIntVec(vector), regs);
}

void Disable() {
  EmulatedPc::Get().Disable();
}
void Enable() {
  EmulatedPc::Get().Enable();
}
void Halt() {
  EmulatedPc::Get().Halt();
}
