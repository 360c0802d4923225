// SPDX-License-Identifier: GPL-2.0-or-later
// What the COM ports are wired to, and starting the machine.
#include "platform/serial_machine.h"

#include <cctype>
#include <cstdio>

#include "platform/hardware/board.h"
#include "platform/host/lines/sim_line.h"
#include "platform/host/lines/tcp_line.h"
#include "platform/machine_state.h"
#ifdef _WIN32
#include "platform/host/lines/com_line.h"
#include "platform/host/lines/com_settings.h"
#else
#include "platform/host/lines/tty_line.h"
#endif

namespace pc {

namespace {

#ifdef _WIN32
// On Windows COMn names the host's own ports.
bool CheckHostLine(const std::string& wiring, std::string& error) {
  if (!ComDevicePath(wiring).empty()) return true;
  error = wiring +
          " is not a serial port name: give COM1, COM2, ... (Device Manager lists the ports "
          "under Ports (COM & LPT)), a network line (tcp:HOST:PORT, rfc2217://HOST:PORT) or sim";
  return false;
}

std::unique_ptr<SerialLine> OpenHostLine(const std::string& wiring, std::string& error) {
  HostResult failure;
  std::unique_ptr<SerialLine> line = OpenComLine(wiring, failure);
  if (line == nullptr) error = HostMessage(failure);
  return line;
}

bool SameHostDevice(const std::string& first, const std::string& second) {
  const std::string path = ComDevicePath(first);
  return !path.empty() && path == ComDevicePath(second);
}
#else
bool IsDosDeviceName(const std::string& wiring) {
  std::string name;
  for (char c : wiring) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!name.empty() && name.back() == ':') name.pop_back();
  return name == "COM1" || name == "COM2" || name == "COM3" || name == "COM4";
}

bool CheckHostLine(const std::string& wiring, std::string& error) {
  if (!IsDosDeviceName(wiring)) return true;
  error = wiring +
          " is the emulated PC's own port name, not a host device: give a device path "
          "(/dev/ttyUSB0, ...), a network line (tcp:HOST:PORT, rfc2217://HOST:PORT) or sim";
  return false;
}

std::unique_ptr<SerialLine> OpenHostLine(const std::string& wiring, std::string& error) {
  HostResult failure;
  std::unique_ptr<SerialLine> line = OpenTtyLine(wiring, failure);
  if (line == nullptr) error = HostMessage(failure);
  return line;
}

bool SameHostDevice(const std::string& first, const std::string& second) {
  return SameTtyDevice(first, second);
}
#endif

int IndexOf(int number) {
  return number == 1 ? 0 : 1;
}

bool IsSim(const std::string& wiring) {
  return wiring == "sim" || wiring.rfind("sim:", 0) == 0;
}

bool SimVariant(const std::string& wiring, TesterVariant& variant, std::string& error) {
  return ParseTesterVariant(wiring.size() > 4 ? wiring.substr(4) : std::string(), variant, error);
}

}  // namespace

bool CheckComWiring(const std::string& wiring, std::string& error) {
  if (IsSim(wiring)) {
    TesterVariant variant;
    return SimVariant(wiring, variant, error);
  }
  if (IsNetworkLine(wiring)) return CheckNetworkLine(wiring, error);
  if (wiring.empty()) {
    error = "no device given";
    return false;
  }
  return CheckHostLine(wiring, error);
}

bool AttachComPort(int number, const std::string& wiring, std::string& error) {
  if (number != 1 && number != 2) {
    error = "there is no COM" + std::to_string(number);
    return false;
  }
  if (!CheckComWiring(wiring, error)) return false;
  std::unique_ptr<SerialLine> line;
  if (IsSim(wiring)) {
    TesterVariant variant;
    SimVariant(wiring, variant, error);
    line = MakeSimLine(variant, wiring);
  } else if (IsNetworkLine(wiring)) {
    line = OpenTcpLine(wiring, error);
    if (!line) return false;
  } else {
    line = OpenHostLine(wiring, error);
    if (!line) return false;
  }
  CurrentMachine().board.Attach(IndexOf(number), std::move(line));
  return true;
}

bool SameComDevice(const std::string& first, const std::string& second) {
  const bool devices =
      !IsSim(first) && !IsSim(second) && !IsNetworkLine(first) && !IsNetworkLine(second);
  return devices && SameHostDevice(first, second);
}

std::string ComPortDescription(int number) {
  if (number != 1 && number != 2) return "nothing";
  return CurrentMachine().board.Describe(IndexOf(number));
}

std::string ComPortWarning() {
  std::string text;
  for (int number = 1; number <= 2; ++number) {
    if (!CurrentMachine().board.Opened(IndexOf(number))) continue;
    const std::string wired = ComPortDescription(number);
    char said[512] = "";
    if (IsSim(wired)) {
      std::snprintf(said, sizeof said, "COM%d: SIMULATED TESTER, not a measurement", number);
    } else if (wired.size() > 16 && wired.compare(wired.size() - 16, 16, " (not connected)") == 0) {
      std::snprintf(said, sizeof said, "COM%d: %s", number, wired.c_str());
    }
    if (*said != '\0') text += (text.empty() ? "" : "  ") + std::string(said);
  }
  return text;
}

void OnLineChange(void (*hook)()) {
#ifdef _WIN32
  (void)hook;
#else
  OnTtyLineChange(hook);
#endif
}

void StartInterruptMachine() {
  CurrentMachine().board.Start();
}

}  // namespace pc
