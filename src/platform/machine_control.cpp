// SPDX-License-Identifier: GPL-2.0-or-later
// The test hooks of the serial machine.
#include "platform/machine_control.h"

#include "platform/bios/bios.h"
#include "platform/hardware/board.h"
#include "platform/host/lines/sim_line.h"
#include "platform/machine_state.h"
#include "platform/ports.h"

namespace pc {

namespace {

// Lets a test drive the current machine's board from outside: it resets it, picks and advances its
// clock, and plays the far end of a COM line. Callers number the ports from 1, the board from 0.
int IndexOf(int number) {
  // 1 gives index 0 and any other number gives index 1, so callers pass only 1 or 2.
  return number == 1 ? 0 : 1;
}

}  // namespace

void ResetSerialMachine() {
  // Drops a bus set by an earlier test or run, so that port instructions reach the board again.
  SetPortBus(nullptr);
  CurrentMachine().board.Reset();
  InstallPowerOnVectors();
}

void SetMachineClock(MachineClock clock) {
  CurrentMachine().board.SetClockMode(clock);
}

int64_t MachineTimeNs() {
  return CurrentMachine().board.Now();
}

void AdvanceMachineClock(int64_t ns) {
  CurrentMachine().board.Advance(ns);
}

int64_t TickPeriodNs() {
  // The cast alone would cut the fraction; adding a half first rounds to the nearest nanosecond,
  // as 54.6 becomes 55 and not 54.
  return static_cast<int64_t>(kTickPeriodNs + 0.5);
}

int64_t CharacterTimeNs(int number) {
  return CurrentMachine().board.CharacterTime(IndexOf(number));
}

void AttachResponder(int number, LineResponder responder, const std::string& description) {
  auto line = std::make_unique<InProcessLine>(description,
                                              [responder = std::move(responder)](uint32_t word) {
                                                LineAnswer answer;
                                                // Calling an empty std::function would throw;
                                                // without a responder the answer keeps its default
                                                // bytes.
                                                if (responder) answer.bytes = responder(word);
                                                return answer;
                                              });
  CurrentMachine().board.Attach(IndexOf(number), std::move(line));
}

std::vector<uint8_t> TakeLineOutput(int number) {
  return CurrentMachine().board.TakeSent(IndexOf(number));
}

void InjectLineInput(int number, const std::vector<uint8_t>& bytes) {
  CurrentMachine().board.Inject(IndexOf(number), bytes.data(), bytes.size());
}

}  // namespace pc
