// SPDX-License-Identifier: GPL-2.0-or-later
// What the COM ports are wired to, starting the machine, and the test hooks.
#include "platform/serial_machine.h"

#include <cctype>

#include "platform/emulated_pc.h"
#include "platform/machine_control.h"
#include "platform/ports.h"
#include "platform/sim_line.h"
#include "platform/tty_line.h"

namespace {

bool IsDosDeviceName(const std::string& wiring) {
  std::string name;
  for (char c : wiring) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!name.empty() && name.back() == ':') name.pop_back();
  return name == "COM1" || name == "COM2" || name == "COM3" || name == "COM4";
}

int IndexOf(int number) {
  return number == 1 ? 0 : 1;
}

}  // namespace

bool AttachComPort(int number, const std::string& wiring, std::string& error) {
  if (number != 1 && number != 2) {
    error = "there is no COM" + std::to_string(number);
    return false;
  }
  std::unique_ptr<SerialLine> line;
  if (wiring == "sim" || wiring.rfind("sim:", 0) == 0) {
    TesterVariant variant;
    if (!ParseTesterVariant(wiring.size() > 4 ? wiring.substr(4) : std::string(), variant, error)) {
      return false;
    }
    line = MakeSimLine(variant, wiring);
  } else if (IsDosDeviceName(wiring)) {
    error = wiring +
            " is the emulated PC's own port name, not a host device: give a device path "
            "(/dev/ttyUSB0, ...) or sim";
    return false;
  } else if (wiring.empty()) {
    error = "no device given";
    return false;
  } else {
    line = OpenTtyLine(wiring, error);
    if (!line) return false;
  }
  EmulatedPc::Get().Attach(IndexOf(number), std::move(line));
  return true;
}

std::string ComPortDescription(int number) {
  if (number != 1 && number != 2) return "nothing";
  return EmulatedPc::Get().Describe(IndexOf(number));
}

void StartInterruptMachine() {
  EmulatedPc::Get().Start();
}

void ResetSerialMachine() {
  SetPortBus(nullptr);
  EmulatedPc::Get().Reset();
}

void SetMachineClock(MachineClock clock) {
  EmulatedPc::Get().SetClockMode(clock == MachineClock::kReal     ? ClockMode::kReal
                                 : clock == MachineClock::kManual ? ClockMode::kManual
                                                                  : ClockMode::kVirtual);
}

int64_t MachineTimeNs() {
  return EmulatedPc::Get().Now();
}

void AdvanceMachineClock(int64_t ns) {
  EmulatedPc::Get().Advance(ns);
}

int64_t TickPeriodNs() {
  return static_cast<int64_t>(kTickPeriodNs + 0.5);
}

int64_t CharacterTimeNs(int number) {
  return EmulatedPc::Get().CharacterTime(IndexOf(number));
}

void AttachResponder(int number, LineResponder responder, const std::string& description) {
  auto line = std::make_unique<InProcessLine>(description,
                                              [responder = std::move(responder)](uint32_t word) {
                                                LineAnswer answer;
                                                if (responder) answer.bytes = responder(word);
                                                return answer;
                                              });
  EmulatedPc::Get().Attach(IndexOf(number), std::move(line));
}

std::vector<uint8_t> TakeLineOutput(int number) {
  return EmulatedPc::Get().TakeSent(IndexOf(number));
}

void InjectLineInput(int number, const std::vector<uint8_t>& bytes) {
  EmulatedPc::Get().Inject(IndexOf(number), bytes.data(), bytes.size());
}
