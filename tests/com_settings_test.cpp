// SPDX-License-Identifier: GPL-2.0-or-later
// Windows serial port names and the DCB values made from the UART's settings.
#include "platform/host/lines/com_settings.h"

#include <gtest/gtest.h>

#include "platform/hardware/uart.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

TEST(ComPortNames, DevicePathAndLabel) {
  const struct {
    const char* name;
    const char* path;
    const char* label;
  } cases[] = {
      {"COM5", "\\\\.\\COM5", "COM5"},
      {"com12", "\\\\.\\COM12", "COM12"},
      {"Com3:", "\\\\.\\COM3", "COM3"},
      {"\\\\.\\COM7", "\\\\.\\COM7", "COM7"},
      {"\\\\.\\com256", "\\\\.\\COM256", "COM256"},
      {"\\\\.\\CNCA0", "\\\\.\\CNCA0", "\\\\.\\CNCA0"},  // a virtual port driver's own name
      {"COM0", "", "COM0"},
      {"COM257", "", "COM257"},
      {"COM05", "", "COM05"},
      {"COM", "", "COM"},
      {"COM1x", "", "COM1x"},
      {"\\\\.\\", "", "\\\\.\\"},
      {"/dev/ttyUSB0", "", "/dev/ttyUSB0"},
      {"sim", "", "sim"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComDevicePath(c.name), c.path) << c.name;
    EXPECT_EQ(ComPortLabel(c.name), c.label) << c.name;
  }
}

TEST(ComLineSettings, RateAndFrameFromTheUart) {
  const struct {
    uint16_t divisor;
    uint8_t line_control;
    uint32_t baud;
    uint8_t byte_size, parity, stop_bits;
    bool parity_check;
  } cases[] = {
      {12, 0x03, 9600, 8, 0, 0, false},   // 9600 8N1, as the program sets it
      {1, 0x03, 115200, 8, 0, 0, false},  // the fastest divisor
      {0, 0x03, 50, 8, 0, 0, false},      // 0 stands for 65536: the slowest rate there is
      {8, 0x03, 14400, 8, 0, 0, false},   // 14400 baud
      {13, 0x03, 9600, 8, 0, 0, false},   // 8861 baud: the nearest standard rate
      {384, 0x03, 300, 8, 0, 0, false},   // 300 baud
      {12, 0x02, 9600, 7, 0, 0, false},   // 7 data bits
      {12, 0x00, 9600, 5, 0, 0, false},   // 5 data bits
      {12, 0x07, 9600, 8, 0, 2, false},   // two stop bits
      {12, 0x04, 9600, 5, 0, 1, false},   // 5 data bits: one and a half
      {12, 0x0B, 9600, 8, 1, 0, true},    // odd parity
      {12, 0x1B, 9600, 8, 2, 0, true},    // even parity
      {12, 0x2B, 9600, 8, 3, 0, true},    // stick parity, odd: mark
      {12, 0x3B, 9600, 8, 4, 0, true},    // stick parity, even: space
      {12, 0x43, 9600, 8, 0, 0, false},   // break and DLAB bits are not the frame's
  };
  for (const auto& c : cases) {
    const ComFrame frame = ComFrameFor(DecodeLineFrame(c.divisor, c.line_control));
    const std::string what = std::to_string(c.divisor) + "/" + std::to_string(c.line_control);
    EXPECT_EQ(frame.baud, c.baud) << what;
    EXPECT_EQ(frame.byte_size, c.byte_size) << what;
    EXPECT_EQ(frame.parity, c.parity) << what;
    EXPECT_EQ(frame.stop_bits, c.stop_bits) << what;
    EXPECT_EQ(frame.parity_check, c.parity_check) << what;
  }
}

}  // namespace
