// SPDX-License-Identifier: GPL-2.0-or-later
// The 8250 model's receiver on its own, with time passed in: bytes reach the buffer register at
// the line's rate, a byte that finds it full is lost after about a character time (LSR bit 1),
// and what a host hands over bunched reaches it at the line's rate, nothing lost.
#include "platform/hardware/uart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

constexpr int kData = 0, kLineStatus = 5;

struct Received {
  std::vector<int> bytes;
  bool overrun = false;
};

// Reads RBR whenever it holds a byte, looking every `step` ns until `end`.
Received ReadEvery(Uart& uart, Nanos step, Nanos end) {
  Received got;
  for (Nanos now = 0; now <= end; now += step) {
    const uint8_t status = uart.Read(kLineStatus, now);
    got.overrun = got.overrun || (status & 0x02) != 0;
    if ((status & 0x01) != 0) got.bytes.push_back(uart.Read(kData, now));
  }
  return got;
}

TEST(UartReceiver, ByteThatFindsTheBufferFullIsLostAfterACharacterTime) {
  struct Case {
    const char* name;
    Nanos read_step;  // how often the program looks
    std::vector<int> bytes;
    bool overrun;
  };
  Uart probe;
  const Nanos c = probe.CharacterTime();
  const Case cases[] = {
      {"read at once", c / 4, {1, 2, 3}, false},
      {"read a little late", c + c / 2, {1, 2, 3}, false},
      {"read far too late", 5 * c, {1, 2}, true},  // 3 found 2 waiting
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Uart uart;
    for (uint8_t byte : {1, 2, 3}) uart.QueueReceived(byte, 0);  // at 0, c and 2c
    const Received got = ReadEvery(uart, test.read_step, 10 * c);
    EXPECT_EQ(got.bytes, test.bytes);
    EXPECT_EQ(got.overrun, test.overrun);
  }
}

// The line log sees each byte as the program is handed it, and a byte lost to an overrun as
// lost, at the time it was complete on the line.
TEST(UartReceiver, TheLineLogMarksABytePresentedAndOneLost) {
  TempDir dir;
  LineLog log;
  std::string error;
  ASSERT_TRUE(log.Open(dir.File("line.log"), 0, nullptr, error)) << error;
  Uart uart;
  uart.LogTo(&log, 2);
  const Nanos c = uart.CharacterTime();
  for (uint8_t byte : {0x41, 0x42, 0x43}) uart.QueueReceived(byte, 0);  // at 0, c and 2c
  ReadEvery(uart, 5 * c, 10 * c);  // far too late: 0x43 finds 0x42 waiting and is lost
  const std::string text = ReadFile(dir.File("line.log"));
  EXPECT_EQ(text.substr(text.find('\n') + 1),
            "         0.000 COM2 in 41\n"
            "         1.041 COM2 in 42\n"
            "         2.083 COM2 in 43 lost (overrun)\n");
}

TEST(UartReceiver, OverrunIsReportedOnceAndClearedByReadingTheLineStatus) {
  Uart uart;
  const Nanos c = uart.CharacterTime();
  uart.QueueReceived(1, 0);
  uart.QueueReceived(2, 0);
  EXPECT_EQ(uart.Read(kLineStatus, 3 * c) & 0x03, 0x03);
  EXPECT_EQ(uart.Read(kLineStatus, 3 * c) & 0x03, 0x01);
  EXPECT_EQ(uart.Read(kData, 3 * c), 1);
}

// A host bunches what the line delivered (a device's burst in one write, bytes a millisecond
// apart that a loaded host reads at once): the UART gets them one character time apart, as
// the line carried them, and a program that reads in time loses none.
TEST(UartReceiver, BytesTheHostBunchedArriveAtTheLineRate) {
  Uart probe;
  const Nanos c = probe.CharacterTime();
  const struct {
    const char* name;
    std::vector<Nanos> handed;  // when each byte was handed over
  } cases[] = {
      {"a burst of three in one write", {0, 0, 0}},
      {"three 1.1 ms apart read at once", {2 * c, 2 * c, 2 * c}},
      {"a hundred at once", std::vector<Nanos>(100, 0)},
      {"the second half of a burst a little later", {0, 0, 0, c / 2, c / 2, c / 2}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Uart uart;
    std::vector<int> sent;
    for (size_t i = 0; i < test.handed.size(); ++i) {
      uart.HandOver(static_cast<uint8_t>(i), test.handed[i]);
      sent.push_back(static_cast<int>(i));
    }
    const Received got = ReadEvery(uart, c / 4, (static_cast<Nanos>(sent.size()) + 3) * c);
    EXPECT_EQ(got.bytes, sent);
    EXPECT_FALSE(got.overrun);
  }
}

TEST(UartReceiver, FirstByteAfterAQuietLineArrivesAsItIsHandedOver) {
  Uart uart;
  const Nanos c = uart.CharacterTime();
  uart.HandOver(1, 0);
  uart.HandOver(2, 0);
  // 50 character times later the line has long been quiet: not held back behind the first.
  uart.HandOver(3, 50 * c);
  EXPECT_EQ(uart.NextReceiverEvent(), 0);
  EXPECT_EQ(uart.Read(kData, 0), 1);
  EXPECT_EQ(uart.NextReceiverEvent(), c);
  EXPECT_EQ(uart.Read(kData, c), 2);
  EXPECT_EQ(uart.NextReceiverEvent(), 50 * c);
}

// Only where a real PC loses a byte: the program does not read within a character time, or a
// far end (a pseudo-terminal's) sends far faster than any line for long.
TEST(UartReceiver, OverrunOnlyWhenTheProgramReadsTooLateOrTheHostFloods) {
  Uart uart;
  const Nanos c = uart.CharacterTime();
  for (int i = 0; i < 3; ++i) uart.HandOver(static_cast<uint8_t>(i), 0);
  const Received late = ReadEvery(uart, 5 * c, 10 * c);
  EXPECT_TRUE(late.overrun);
  EXPECT_LT(late.bytes.size(), 3u);

  Uart flooded;
  const size_t flood = Uart::kHostBacklog + 10;
  for (size_t i = 0; i < flood; ++i) flooded.HandOver(static_cast<uint8_t>(i), 0);
  EXPECT_EQ(flooded.Read(kLineStatus, 0) & 0x03, 0x03);  // the excess is lost at once
  const Received kept = ReadEvery(flooded, c / 4, static_cast<Nanos>(flood + 2) * c);
  EXPECT_EQ(kept.bytes.size(), Uart::kHostBacklog);
}

TEST(UartReceiver, HostAtTheLineRateLosesNothing) {
  Uart uart;
  const Nanos c = uart.CharacterTime();
  std::vector<int> sent;
  for (int i = 0; i < 50; ++i) {
    uart.HandOver(static_cast<uint8_t>(i), i * c + c / 3);
    sent.push_back(i);
  }
  const Received got = ReadEvery(uart, c / 4, 60 * c);
  EXPECT_EQ(got.bytes, sent);
  EXPECT_FALSE(got.overrun);
}

// The one place the line settings are decoded: what every kind of line is given.
TEST(UartLineFrame, FromTheDivisorAndTheLineControlRegister) {
  using P = LineFrame::Parity;
  using S = LineFrame::StopBits;
  const struct {
    uint16_t divisor;
    uint8_t line_control;
    LineFrame want;
  } cases[] = {
      {12, 0x03, {9600, 8, P::kNone, S::kOne}},
      {0, 0x03, {50, 8, P::kNone, S::kOne}},      // 65536: the slowest standard rate
      {8, 0x03, {14400, 8, P::kNone, S::kOne}},   // 14400
      {13, 0x03, {9600, 8, P::kNone, S::kOne}},   // 8861 baud: the nearest standard rate
      {1047, 0x03, {110, 8, P::kNone, S::kOne}},  // 110
      {12, 0x04, {9600, 5, P::kNone, S::kOneAndHalf}},
      {12, 0x06, {9600, 7, P::kNone, S::kTwo}},
      {12, 0x0B, {9600, 8, P::kOdd, S::kOne}},
      {12, 0x1A, {9600, 7, P::kEven, S::kOne}},
      {12, 0x2B, {9600, 8, P::kMark, S::kOne}},   // stick parity, odd select
      {12, 0x3B, {9600, 8, P::kSpace, S::kOne}},  // stick parity, even select
      {12, 0xE3, {9600, 8, P::kNone, S::kOne}},   // DLAB and break are not the frame's
      {12, 0x23, {9600, 8, P::kNone, S::kOne}},   // stick without parity: none
  };
  for (const auto& c : cases) {
    const LineFrame got = DecodeLineFrame(c.divisor, c.line_control);
    EXPECT_EQ(got.baud, c.want.baud) << c.divisor << "/" << int{c.line_control};
    EXPECT_TRUE(got == c.want) << c.divisor << "/" << int{c.line_control};
  }
}

}  // namespace
