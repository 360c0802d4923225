// SPDX-License-Identifier: GPL-2.0-or-later
// What the COM ports are wired to, and starting the machine.
#include "platform/serial_machine.h"

#include <cstdio>

#include "platform/hardware/board.h"
#include "platform/host/lines/host_line.h"
#include "platform/host/lines/sim_line.h"
#include "platform/host/lines/tcp_line.h"
#include "platform/host/system/translate.h"
#include "platform/machine_state.h"

namespace pc {

namespace {

// Any number but 1 gives index 1, so callers must have limited it to 1 or 2 first.
int IndexOf(int number) {
  return number == 1 ? 0 : 1;
}

bool IsSim(const std::string& wiring) {
  return wiring == "sim" || wiring.rfind("sim:", 0) == 0;
}

// Both "sim" and "sim:" hand the parser an empty string; "sim:x" hands it "x". A parse error
// travels back as the result's text.
HostResult SimVariant(const std::string& wiring, TesterVariant& variant) {
  std::string error;
  if (ParseTesterVariant(wiring.size() > 4 ? wiring.substr(4) : std::string(), variant, error))
    return {};
  return HostResult{HostOp::kCheck, wiring, 0, HostCodeKind::kNotVariant, error};
}

}  // namespace

HostResult CheckComWiring(const std::string& wiring) {
  if (IsSim(wiring)) {
    TesterVariant variant;
    return SimVariant(wiring, variant);
  }
  if (IsNetworkLine(wiring)) return CheckNetworkLine(wiring);
  if (wiring.empty()) return HostResult{HostOp::kCheck, "", 0, HostCodeKind::kNoDevice};
  return CheckHostLine(wiring);
}

HostResult AttachComPort(int number, const std::string& wiring) {
  if (number != 1 && number != 2)
    return HostResult{HostOp::kCheck, std::to_string(number), 0, HostCodeKind::kNoComPort};
  // Checked before anything is opened, which is also why the result of the second SimVariant call
  // below can be ignored: the same text has just parsed.
  if (HostResult checked = CheckComWiring(wiring); checked.failed()) return checked;
  std::unique_ptr<SerialLine> line;
  HostResult failure;
  if (IsSim(wiring)) {
    TesterVariant variant;
    SimVariant(wiring, variant);
    line = MakeSimLine(variant, wiring);
  } else if (IsNetworkLine(wiring)) {
    line = OpenTcpLine(wiring, failure);
  } else {
    line = OpenHostLine(wiring, failure);
  }
  // On failure the opener's reason goes back and Attach is not reached, so the board's present
  // line is left alone.
  if (!line) return failure;
  CurrentMachine().board.Attach(IndexOf(number), std::move(line));
  return {};
}

// Two simulated or network wirings give false even when their texts are equal, so a caller that
// wants those to match compares the strings too, as Choose does.
bool SameComDevice(const std::string& first, const std::string& second) {
  const bool devices =
      !IsSim(first) && !IsSim(second) && !IsNetworkLine(first) && !IsNetworkLine(second);
  return devices && SameHostDevice(first, second);
}

std::string ComPortDescription(Board& board, int number) {
  if (number != 1 && number != 2) return "nothing";
  return board.Describe(IndexOf(number));
}

std::string ComPortDescription(int number) {
  return ComPortDescription(CurrentMachine().board, number);
}

// Covers only ports that have been opened; the result is empty when neither is simulated or
// disconnected, and two warnings are joined by two blanks.
std::string ComPortWarning(Board& board) {
  std::string text;
  for (int number = 1; number <= 2; ++number) {
    if (!board.Opened(IndexOf(number))) continue;
    const std::string wired = ComPortDescription(board, number);
    // Compared with the end of the description, so both must be in the same language. The length
    // test comes first because the unsigned subtraction would wrap for a shorter description and
    // compare would throw.
    const std::string away = Tr(" (not connected)");
    // Stays empty when there is nothing to warn of; longer text is cut to 511 bytes.
    char said[512] = "";
    if (IsSim(wired)) {
      std::snprintf(said, sizeof said, Tr("COM%d: SIMULATED TESTER, not a measurement"), number);
    } else if (wired.size() > away.size() &&
               wired.compare(wired.size() - away.size(), away.size(), away) == 0) {
      std::snprintf(said, sizeof said, "COM%d: %s", number, wired.c_str());
    }
    if (*said != '\0') text += (text.empty() ? "" : "  ") + std::string(said);
  }
  return text;
}

void OnLineChange(void (*hook)(Machine& machine)) {
  CurrentMachine().board.OnLineChange(hook);
}

void StartInterruptMachine() {
  CurrentMachine().board.Start();
}

}  // namespace pc
