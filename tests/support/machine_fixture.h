// SPDX-License-Identifier: GPL-2.0-or-later
// A booted emulated machine for tests that make measurement exchanges.
//
//   class SweepTest : public MachineFixture {};
//   TEST_F(SweepTest, Peak) {
//     BootWithResponder([](uint32_t word) { return std::vector<uint8_t>{LevelFor(word)}; });
//     MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
//     EXPECT_EQ(TuningWordsSent(), std::vector<uint32_t>{0x1999999A});
//   }
//
// A Boot call resets the serial machine and Settings (to the values of a freshly written
// configuration file: 10 MHz to 35 MHz in 10 kHz steps, Taktfrequenz 100 MHz, Comport 2,
// Korrfaktor1 50, Korrfaktor2 2.5, Delay 1), wires COM2 to the device, installs the driver,
// starts the machine and opens port 2 at 9600 baud 8N1, as the program's start-up does.
// TearDown closes the port and resets machine and Settings.
//
// The clock is virtual unless a test asks otherwise: machine time jumps ahead whenever the
// main line waits, so a silent device times out at once and a 200-point sweep costs only its
// settling waits (Delay sleeps in real time, 2 ms per exchange at Delay 1). The test's own
// thread is the main line.
//
// The responder runs with the machine locked (see machine_control.h):
// what it records may be read on the test thread once MeasureLevel has taken the answer it
// gave, or after TearDown.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine_control.h"
#include "platform/machine_state.h"

class MachineFixture : public testing::Test {
 protected:
  // COM2 wired to the simulated tester ("sim", "sim:silent", "sim:double", ...).
  void BootWithSim(const std::string& wiring = "sim",
                   pc::MachineClock clock = pc::MachineClock::kVirtual);
  // COM2 wired to `responder` (tuning word in, answer bytes out; none for silence).
  void BootWithResponder(pc::LineResponder responder,
                         pc::MachineClock clock = pc::MachineClock::kVirtual);
  // COM2 wired to a host serial device (a pseudo-terminal's path, say).
  void BootWithDevice(const std::string& path, pc::MachineClock clock = pc::MachineClock::kReal);

  // A responder that answers every request with `level`.
  static pc::LineResponder ConstantLevel(uint8_t level);

  // The bytes that left COM2 since the last call, and the tuning words of the requests among
  // them (four bytes, least significant first, then 0xAA).
  std::vector<uint8_t> LineOutput();
  std::vector<uint32_t> TuningWordsSent();

  void TearDown() override;

 private:
  void Prepare(pc::MachineClock clock);
  void Finish();
  // Made before the test's own set-up and gone after its take-down.
  pc::ScopedMachine machine_;
  bool booted_ = false;
};
