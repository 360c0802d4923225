// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated CPU's interrupt instructions and vector table.
#include "platform/interrupts.h"

#include "platform/hardware/board.h"
#include "platform/machine_state.h"

using namespace pc;

// Forwards the program's vector table and interrupt calls to the board of the current machine,
// looked up afresh on each call, so no state is kept here.
InterruptHandler GetIntVec(uint8_t vector) {
  return CurrentMachine().board.GetVector(vector);
}

void SetIntVec(uint8_t vector, InterruptHandler handler) {
  CurrentMachine().board.SetVector(vector, handler);
}

void ChainInterrupt(InterruptHandler handler, Registers& regs) {
  CurrentMachine().board.CallAsInterrupt(handler, regs);
}

// The vector is read at the moment of the call, so the handler last set for it runs, by the same
// path as ChainInterrupt.
void Intr(uint8_t vector, Registers& regs) {
  Board& board = CurrentMachine().board;
  board.CallAsInterrupt(board.GetVector(vector), regs);
}

void Disable() {
  CurrentMachine().board.Disable();
}
void Enable() {
  CurrentMachine().board.Enable();
}
void Halt() {
  CurrentMachine().board.Halt();
}
