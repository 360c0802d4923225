// SPDX-License-Identifier: GPL-2.0-or-later

#include "support/machine_fixture.h"

#include "control/settings.h"
#include "link/serial_driver.h"
#include "platform/serial_machine.h"
#include "sim/tester.h"

// The stand-in's own parts, which this reaches inside.
namespace {
using namespace pc;
}  // namespace

// Brings the serial machine up in two halves, with the line attached in between. Prepare clears
// what an earlier boot left, the Boot call wires COM2, and Finish starts the driver and opens the
// port. `booted_` records that the port is open, so that a second Boot call or TearDown closes it
// first.
void MachineFixture::Prepare(MachineClock clock) {
  if (booted_) TearDown();
  ResetSerialMachine();
  ResetSettings();
  SetDefaultSettings();
  SetMachineClock(clock);
}

void MachineFixture::Finish() {
  InstallSerialDriver();
  StartInterruptMachine();
  OpenPort(2, 9600, 8, 1, 0);
  booted_ = true;
  // Throws away whatever opening the port sent, so a test's first reading holds only its own
  // bytes.
  LineOutput();
}

void MachineFixture::BootWithSim(const std::string& wiring, MachineClock clock) {
  Prepare(clock);
  const HostResult attached = AttachComPort(2, wiring);
  // A failed assertion returns from here, so Finish does not run and TearDown has no port to
  // close.
  ASSERT_TRUE(attached.ok()) << HostMessage(attached);
  Finish();
}

void MachineFixture::BootWithResponder(LineResponder responder, MachineClock clock) {
  Prepare(clock);
  AttachResponder(2, std::move(responder));
  Finish();
}

void MachineFixture::BootWithDevice(const std::string& path, MachineClock clock) {
  Prepare(clock);
  const HostResult attached = AttachComPort(2, path);
  ASSERT_TRUE(attached.ok()) << HostMessage(attached);
  Finish();
}

LineResponder MachineFixture::ConstantLevel(uint8_t level) {
  return [level](uint32_t) { return std::vector<uint8_t>{level}; };
}

std::vector<uint8_t> MachineFixture::LineOutput() {
  return TakeLineOutput(2);
}

std::vector<uint32_t> MachineFixture::TuningWordsSent() {
  const std::vector<uint8_t> bytes = LineOutput();
  return DecodeRequests(bytes.data(), bytes.size());
}

void MachineFixture::TearDown() {
  if (booted_) ClosePort();
  booted_ = false;
  ResetSerialMachine();
  ResetSettings();
}
