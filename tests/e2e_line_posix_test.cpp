// SPDX-License-Identifier: GPL-2.0-or-later
// The serial line gives the program only what the device sent for the exchange at hand: bytes
// that waited on the line before the program started never become levels, bytes a device sends
// after its level never become the next point's, and a device that sends faster than the
// line's rate loses bytes as an overrun does, instead of making the run give up while its
// answers keep coming. A program stopped and continued mid-sweep goes on where it stood.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/end_to_end.h"

namespace {

constexpr uint8_t kZeroDb = 178;   // the detector's level at 0 dB
constexpr uint8_t kStale = 50;     // -80 dB
constexpr uint8_t kChatter = 114;  // -40 dB

TEST_F(EndToEnd, BytesWaitingOnTheLineBeforeTheStartNeverBecomeLevels) {
  PtyDevice device(Level(kZeroDb));
  // An earlier run killed mid-sweep, or a device that chattered: a few hundred bytes wait.
  ASSERT_TRUE(device.Send(std::vector<uint8_t>(300, kStale)));
  const RunResult run = Fqm({"--com2", device.path(), "--keys", "SPI"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const std::vector<int> levels = Levels("fqm1.dat");
  ASSERT_EQ(levels.size(), 200u);
  int stale = 0;
  for (int level : levels) stale += level != 0;
  EXPECT_EQ(stale, 0) << "points measured at another level than the device's 0 dB";
}

TEST_F(EndToEnd, DeviceFasterThanTheLineLosesBytesButNotTheRun) {
  PtyDevice device(Level(kZeroDb));
  // Once the program has the line, the device sends about 200 kB/s besides its answers: far
  // more than 9600 baud carry, as a pseudo-terminal can.
  std::atomic<bool> stop{false};
  std::thread chatter([&] {
    AwaitExchanges(device, 1);
    const std::vector<uint8_t> burst(1024, kChatter);
    while (!stop) {
      if (!device.Send(burst)) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const RunResult run = Fqm({"--com2", device.path(), "--keys", "SPI"});
  stop = true;
  chatter.join();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "") << "the run gave up on a device that kept answering";
  EXPECT_EQ(Levels("fqm1.dat").size(), 200u);
  EXPECT_EQ(device.Exchanges(), 201);
}

// Every exchange its own level (0 is the start line's measurement), so that a trace shifted by
// one point differs from the device's.
uint8_t LevelOf(int exchange) {
  return static_cast<uint8_t>(60 + exchange * 7 % 110);
}

TEST_F(EndToEnd, EveryPointTakesItsOwnAnswer) {
  std::vector<int> expected;
  {
    PtyDevice device([](uint32_t, int n) { return std::vector<uint8_t>{LevelOf(n)}; });
    const RunResult run = Fqm({"--com2", device.path(), "--keys", "SPI"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    expected = Levels("fqm1.dat");
    ASSERT_EQ(expected.size(), 200u);
    ASSERT_NE(expected[49], expected[50]);
  }
  const struct {
    const char* device;
    PtyDevice::Answer answer;
    PtyDevice::Answers when;
    int delay;
  } cases[] = {
      {"a CR after every level",
       [](uint32_t, int n) {
         return std::vector<uint8_t>{LevelOf(n), 0x0D};
       },
       PtyDevice::Answers::kAfterCommand, 1},
      {"one stray byte after point 50",
       [](uint32_t, int n) {
         if (n == 50) return std::vector<uint8_t>{LevelOf(n), 0xF0};
         return std::vector<uint8_t>{LevelOf(n)};
       },
       PtyDevice::Answers::kAfterCommand, 1},
      {"answers as soon as the tuning word is in",
       [](uint32_t, int n) { return std::vector<uint8_t>{LevelOf(n)}; },
       PtyDevice::Answers::kOnWord, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    std::string config = ConfigWith(10000000, 35000000, 10000);
    config.replace(config.find("Delay        =1"), 15, "Delay        =" + std::to_string(c.delay));
    WriteFile(dir_.File("fqm.cfg"), config);
    PtyDevice device(c.answer, c.when);
    const RunResult run = Fqm({"--com2", device.path(), "--keys", "SPI"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Levels("fqm1.dat"), expected);
    EXPECT_EQ(device.Exchanges(), 201);
  }
}

// Stopped while it waits for an answer (Ctrl+Z and fg, a suspended host), the program goes on
// as if the time stopped had not passed: the answer that comes a moment after it continues is
// still in time, and the sweep ends whole.
TEST_F(EndToEnd, StoppedAndContinuedMidSweepGoesOn) {
  std::atomic<int> pid{-1};
  std::atomic<bool> stopped{false};
  PtyDevice device([&](uint32_t, int n) {
    if (n == 100 && pid > 0) {
      kill(pid, SIGSTOP);
      stopped = true;
      std::this_thread::sleep_for(std::chrono::seconds(3));
      kill(pid, SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::vector<uint8_t>{kZeroDb};
  });
  RunOptions options;
  options.while_running = [&pid](int child) { pid = child; };
  const RunResult run = Fqm({"--com2", device.path(), "--keys", ManyPasses(2) + "PI"}, options);
  ASSERT_TRUE(stopped);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "") << "the run gave up on a device that answered";
  EXPECT_EQ(device.Exchanges(), 1 + 3 * 200);
  EXPECT_EQ(Levels("fqm1.dat"), std::vector<int>(200, 0));
}

// Stopped from 200 ms after the command to 330 ms, with the device's answer written at 250 ms,
// before the earliest limit of six ticks (275 ms): the answer came in time, and is taken, as
// the program sees the stop as a pause. Before the ticks that fell due in the stop were counted
// the answer that came during it was, now and then the other way round, and the run gave up.
TEST_F(EndToEnd, StopAroundAnAnswerWrittenInTimeIsAPause) {
  std::atomic<int> pid{-1};
  std::atomic<int> stops{0};
  std::vector<std::thread> continues;
  std::mutex continues_mutex;
  PtyDevice device([&](uint32_t, int n) {
    if (n % 25 != 12 || pid <= 0) return std::vector<uint8_t>{kZeroDb};
    const auto command = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(command + std::chrono::milliseconds(200));
    kill(pid, SIGSTOP);
    ++stops;
    {
      std::lock_guard<std::mutex> lock(continues_mutex);
      continues.emplace_back([&pid, command] {
        std::this_thread::sleep_until(command + std::chrono::milliseconds(330));
        kill(pid, SIGCONT);
      });
    }
    std::this_thread::sleep_until(command + std::chrono::milliseconds(250));
    return std::vector<uint8_t>{kZeroDb};
  });
  RunOptions options;
  options.while_running = [&pid](int child) { pid = child; };
  const RunResult run = Fqm({"--com2", device.path(), "--keys", "SPI"}, options);
  {
    std::lock_guard<std::mutex> lock(continues_mutex);
    for (std::thread& thread : continues) thread.join();
  }
  ASSERT_GE(stops, 6);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "") << "the run gave up on an answer written in time";
  EXPECT_EQ(device.Exchanges(), 201);
  EXPECT_EQ(Levels("fqm1.dat"), std::vector<int>(200, 0));
}

}  // namespace
