// SPDX-License-Identifier: GPL-2.0-or-later
// The serial line gives the program only what the device sent for the exchange at hand: bytes
// that waited on the line before the program started never become levels, and a device that
// sends faster than the line's rate loses bytes as an overrun does, instead of making the run
// give up while its answers keep coming.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

}  // namespace
