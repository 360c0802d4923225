// SPDX-License-Identifier: GPL-2.0-or-later
// The measurement exchange: tuning word and bytes on the line, the settling wait, the timed
// wait for the answer, and what the device's faults do to Level and AbortFlag.
#include "link/measure_exchange.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "control/settings.h"
#include "link/serial_driver.h"
#include "platform/machine_control.h"
#include "sim/tester.h"
#include "support/machine_fixture.h"
#include "support/port_recorder.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

constexpr int kSweepPoints = 200;

TEST(TuningWord, Table) {
  struct Case {
    int32_t frequency, clock;
    uint32_t word;
  };
  const Case cases[] = {
      {10000000, 100000000, 0x1999999A},
      {0, 100000000, 0},
      {1, 100000000, 43},
      {49999999, 100000000, 0x7FFFFFD5},  // just below half the clock
      {25000000, 100000000, 0x40000000},
      {12345678, 33333333, 1590728514},
      // Outside the defined range the generator gets the nearest end of it.
      {50000000, 100000000, 0x7FFFFFFF},
      {INT32_MAX, 1, 0x7FFFFFFF},
      {-1, 100000000, 0},
      {INT32_MIN, 100000000, 0},
      {10000000, 0, 0},
      {10000000, -100000000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TuningWord(c.frequency, c.clock), c.word) << c.frequency << " Hz at " << c.clock;
  }
}

class Exchange : public MachineFixture {};

TEST_F(Exchange, SendsTheWordLeastSignificantFirstThenTheCommandAndTakesTheAnswer) {
  std::vector<uint32_t> requests;
  BootWithResponder([&requests](uint32_t word) {
    requests.push_back(word);
    return std::vector<uint8_t>{static_cast<uint8_t>((word >> 24) ^ 0x5A)};
  });
  struct Case {
    int32_t frequency;
    std::vector<uint8_t> line;
  };
  const Case cases[] = {
      {10000000, {0x9A, 0x99, 0x99, 0x19, 0xAA}},
      {0, {0x00, 0x00, 0x00, 0x00, 0xAA}},
      {1, {43, 0x00, 0x00, 0x00, 0xAA}},
      {49999999, {0xD5, 0xFF, 0xFF, 0x7F, 0xAA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    Settings.AbortFlag = 1;
    MeasureLevel(c.frequency, Settings.Level, Settings.AbortFlag);
    EXPECT_EQ(LineOutput(), c.line);
    EXPECT_EQ(Settings.AbortFlag, 0);
    EXPECT_EQ(Settings.Level, c.line[3] ^ 0x5A);
  }
  EXPECT_EQ(requests, (std::vector<uint32_t>{0x1999999A, 0, 43, 0x7FFFFFD5}));
}

TEST_F(Exchange, SettlingWaitIsDelayWhenAboveOneElseTwoMilliseconds) {
  BootWithResponder(ConstantLevel(100), MachineClock::kReal);
  PortRecorder bus(/*pass_on=*/true);
  ScopedPortBus scoped(&bus);
  const struct {
    int16_t delay;
    int64_t at_least_ms;
  } cases[] = {{1, 2}, {0, 2}, {-5, 2}, {10, 10}, {2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delay);
    Settings.Delay = c.delay;
    bus.Take();
    MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
    std::vector<int64_t> handed_over;
    for (const PortAccess& access : bus.Take()) {
      if (access.out && access.port == 0x2F8) handed_over.push_back(access.time_ns);
    }
    ASSERT_EQ(handed_over.size(), 5u);
    EXPECT_GE(handed_over[4] - handed_over[3], c.at_least_ms * 1000000);
    EXPECT_EQ(Settings.AbortFlag, 0);
  }
}

// Notes the tick count when the command is handed to the UART.
class CommandWatch : public PortRecorder {
 public:
  CommandWatch() : PortRecorder(/*pass_on=*/true) {}
  void Out(uint16_t port, uint8_t value) override {
    PortRecorder::Out(port, value);
    if (port == 0x2F8 && value == MeasureCommand) {
      tick_at_command = TickCount;
      time_at_command = MachineTimeNs();
    }
  }
  uint16_t tick_at_command = 0;
  int64_t time_at_command = 0;
};

TEST_F(Exchange, SilentDeviceAbortsAfterTheTimeoutAcrossTheTickWrapAndKeepsTheLevel) {
  BootWithSim("sim:silent");
  CommandWatch watch;
  ScopedPortBus scoped(&watch);
  for (uint16_t start : {1000, 65530, 65533, 65535, 0}) {
    SCOPED_TRACE(start);
    TickCount = start;
    Settings.Level = 77;
    MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
    EXPECT_EQ(Settings.AbortFlag, 1);
    EXPECT_EQ(Settings.Level, 77);
    EXPECT_EQ(static_cast<uint16_t>(TickCount - watch.tick_at_command), ReplyTimeoutTicks);
    const int64_t waited = MachineTimeNs() - watch.time_at_command;
    EXPECT_GT(waited, (ReplyTimeoutTicks - 1) * TickPeriodNs());
    EXPECT_LE(waited, ReplyTimeoutTicks * TickPeriodNs());
  }
  // The next exchange that gets its answer clears the flag again.
  AttachResponder(2, ConstantLevel(120));
  MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.AbortFlag, 0);
  EXPECT_EQ(Settings.Level, 120);
}

TEST_F(Exchange, ExtraBytesAreDroppedAtTheNextExchangeUnlessTheyComeDuringIt) {
  const std::vector<std::vector<uint8_t>> answers = {{10, 20}, {30}, {50, 60}, {70}, {80}};
  size_t request = 0;
  BootWithResponder([&](uint32_t) { return answers[request++]; });
  MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.Level, 10);
  // The 20 reaches the ring before the next exchange begins: that exchange drops it.
  AdvanceMachineClock(5 * CharacterTimeNs(2));
  MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.Level, 30);
  MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.Level, 50);
  // Straight on: the 60 arrives while the next tuning word is on its way, before its last
  // byte is handed over; that exchange empties the ring once more then and takes its own
  // answer.
  MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.Level, 70);
  MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.Level, 80);
  EXPECT_EQ(Settings.AbortFlag, 0);
}

// Answers with the next level as soon as the last byte of a tuning word is handed to the
// UART, before the command (a device that needs no command, with no time of its own): the
// answer is in the ring before SendByte returns.
class AnswerOnTheWord : public PortRecorder {
 public:
  AnswerOnTheWord() : PortRecorder(/*pass_on=*/true) {}
  void Out(uint16_t port, uint8_t value) override {
    PortRecorder::Out(port, value);
    if (port != 0x2F8 || ++written_ % 5 != 4) return;
    InjectLineInput(2, {static_cast<uint8_t>(100 + written_ / 5)});
    AdvanceMachineClock(1);
  }

 private:
  int written_ = 0;
};

TEST_F(Exchange, AnswerThatComesAsTheWordIsInIsTheLevel) {
  BootWithResponder(nullptr);
  Settings.Delay = 10;
  AnswerOnTheWord device;
  ScopedPortBus scoped(&device);
  for (int i = 0; i < 20; ++i) {
    MeasureLevel(10000000 + i * 10000, Settings.Level, Settings.AbortFlag);
    ASSERT_EQ(Settings.AbortFlag, 0) << i;
    EXPECT_EQ(Settings.Level, 100 + i) << i;
  }
}

// The built-in tester's doubled answers, exchange after exchange: every level is the first
// byte of its own answer, as a second tester with the same noise gives it.
TEST_F(Exchange, DoubledAnswersGiveEveryPointItsOwnLevel) {
  BootWithSim("sim:double");
  TesterVariant variant;
  std::string error;
  ASSERT_TRUE(ParseTesterVariant("double", variant, error)) << error;
  SimTester reference(variant);
  int differs_from_second = 0;
  for (int i = 0; i < kSweepPoints; ++i) {
    const int32_t frequency = 10500000 + i * 2000;
    MeasureLevel(frequency, Settings.Level, Settings.AbortFlag);
    ASSERT_EQ(Settings.AbortFlag, 0) << i;
    const TesterAnswer answer = reference.Measure(TuningWord(frequency, Settings.Taktfrequenz));
    ASSERT_EQ(answer.count, 2);
    EXPECT_EQ(Settings.Level, answer.bytes[0]) << i;
    differs_from_second += answer.bytes[1] != answer.bytes[0];
  }
  // The noise makes the two bytes of an answer differ often enough to tell them apart.
  EXPECT_GT(differs_from_second, 20);
}

// The doubled answer, its copies apart: bytes of one answer that arrive while the next word goes
// out, at instants clear of its bytes (machine time: the same on every run). Until the word's
// last byte is handed over they are left over from the answer before; after it they are what
// the device sent for this word, as far as anyone can tell.
TEST_F(Exchange, LateBytesOfAnAnswerAreDroppedUntilTheWordIsIn) {
  const struct {
    std::vector<uint8_t> late;  // after the level, from half a character into the next word
    uint8_t level;              // that the next exchange takes
  } cases[] = {
      {{}, 102},
      {{201}, 102},
      {{201, 202}, 102},       // the second half a character before the word's last byte
      {{201, 202, 203}, 203},  // the third half a character after it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.late));
    int request = 0;
    BootWithResponder([&](uint32_t) { return std::vector<uint8_t>{uint8_t(101 + request++)}; });
    LateBytes device([&](int) { return c.late; });
    ScopedPortBus scoped(&device);
    MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
    EXPECT_EQ(Settings.Level, 101);
    MeasureLevel(10010000, Settings.Level, Settings.AbortFlag);
    EXPECT_EQ(Settings.AbortFlag, 0);
    EXPECT_EQ(Settings.Level, c.level);
    TearDown();
  }
}

TEST_F(Exchange, BytesWaitingBeforeTheExchangeAreNeverTheLevel) {
  BootWithResponder(ConstantLevel(55));
  InjectLineInput(2, {1, 2, 3});
  AdvanceMachineClock(4 * CharacterTimeNs(2));
  ASSERT_NE(ReceiveHead.load(), ReceiveTail.load());
  MeasureLevel(10000000, Settings.Level, Settings.AbortFlag);
  EXPECT_EQ(Settings.Level, 55);
}

TEST_F(Exchange, SimulatorVariants) {
  struct Case {
    const char* wiring;
    int answered;  // of four exchanges
    int lowest, highest;
  };
  const Case cases[] = {
      {"sim:through", 4, 175, 181}, {"sim:open", 4, 0, 35},
      {"sim:silent", 0, 0, 0},      {"sim:silent-after:2", 2, 40, 180},
      {"sim:double", 4, 40, 180},   {"sim:late", 4, 40, 180},  // 150 ms: inside the timeout
      {"sim:late:400", 0, 0, 0},                               // beyond it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wiring);
    BootWithSim(c.wiring);
    int answered = 0;
    for (int i = 0; i < 4; ++i) {
      Settings.Level = 0;
      MeasureLevel(10700000, Settings.Level, Settings.AbortFlag);
      if (Settings.AbortFlag == 0) {
        ++answered;
        EXPECT_GE(Settings.Level, c.lowest);
        EXPECT_LE(Settings.Level, c.highest);
      }
      // Let a late answer come in before the next exchange.
      AdvanceMachineClock(500000000);
    }
    EXPECT_EQ(answered, c.answered);
    TearDown();
  }
}

TEST_F(Exchange, DefaultSimulatorShowsItsFilterPeakInTheDefaultSweep) {
  BootWithSim("sim");
  int best_level = -1;
  int32_t best_frequency = 0;
  for (int32_t f = 10000000; f < 12000000; f += 50000) {
    MeasureLevel(f, Settings.Level, Settings.AbortFlag);
    ASSERT_EQ(Settings.AbortFlag, 0);
    if (Settings.Level > best_level) {
      best_level = Settings.Level;
      best_frequency = f;
    }
  }
  EXPECT_NEAR(best_frequency, 10700000, 100000);
  EXPECT_GT(best_level, 160);
  MeasureLevel(12000000, Settings.Level, Settings.AbortFlag);
  EXPECT_LT(Settings.Level, 75);
}

// Many exchanges in real time with a device that answers twice, so that bytes arrive while
// the main line empties the ring. Under ThreadSanitizer this checks what handler and main line
// share. Every level is a byte of one of the last three answers: one that was in the ring
// before it was emptied would be older.
TEST_F(Exchange, RealTimeExchangeLoop) {
  int requests = 0;
  BootWithResponder(
      [&requests](uint32_t) {
        ++requests;
        return std::vector<uint8_t>{static_cast<uint8_t>(2 * requests),
                                    static_cast<uint8_t>(2 * requests + 1)};
      },
      MachineClock::kReal);
  for (int i = 1; i <= 60; ++i) {
    MeasureLevel(10000000 + i * 10000, Settings.Level, Settings.AbortFlag);
    ASSERT_EQ(Settings.AbortFlag, 0) << i;
    EXPECT_GE(Settings.Level, 2 * (i - 2)) << i;
    EXPECT_LE(Settings.Level, 2 * i + 1) << i;
  }
}

}  // namespace
