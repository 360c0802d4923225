// SPDX-License-Identifier: GPL-2.0-or-later
// The program against a device on a pseudo-terminal, as on a real serial line: the bytes it
// sends, the answers it takes, a device that falls silent or goes away, and interrupts.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "support/end_to_end.h"

namespace {

TEST_F(EndToEnd, StartLineMeasuresTenMegahertzOnTheRealLine) {
  PtyDevice device(Level(178));
  const RunResult run = Fqm({"--com2", device.path(), "--keys", "<Esc>"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(device.Received(), (std::vector<uint8_t>{0x9A, 0x99, 0x99, 0x19, 0xAA}));
}

TEST_F(EndToEnd, CursorKeysStepAndOtherExtendedKeysDoNothing) {
  WriteFile(dir_.File("fqm.cfg"), ConfigWith(10000000, 10020000, 10000));
  PtyDevice device(Level(100));
  const RunResult run = Fqm({"--com2", device.path(), "--keys", "<Del><PgDn>U<Up>uM<Down>q"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // One measurement at start-up and one per step, refused or not.
  EXPECT_EQ(TuningWords(device.Received()),
            (std::vector<uint32_t>{WordFor(10000000), WordFor(10010000), WordFor(10020000),
                                   WordFor(10020000), WordFor(10010000), WordFor(10000000)}));
  EXPECT_EQ(Setting("Startfrequenz"), "10000000");
}

TEST_F(EndToEnd, StepDownNeverReachesZero) {
  WriteFile(dir_.File("fqm.cfg"), ConfigWith(10000, 35000000, 10000));
  PtyDevice device(Level(100));
  EXPECT_EQ(Fqm({"--com2", device.path(), "--keys", "m"}).exit_code, 0);
  EXPECT_EQ(Setting("Startfrequenz"), "10000");
  EXPECT_EQ(device.Exchanges(), 2);
  WriteFile(dir_.File("fqm.cfg"), ConfigWith(10001, 35000000, 10000));
  EXPECT_EQ(Fqm({"--com2", device.path(), "--keys", "m"}).exit_code, 0);
  EXPECT_EQ(Setting("Startfrequenz"), "1");
}

TEST_F(EndToEnd, SweepRangeTest) {
  const struct {
    int32_t end;
    int exchanges;
  } cases[] = {{12000000, 1 + 200}, {11999999, 1}};
  for (const auto& c : cases) {
    WriteFile(dir_.File("fqm.cfg"), ConfigWith(10000000, c.end, 10000));
    PtyDevice device(Level(100));
    const RunResult run = Fqm({"--com2", device.path(), "--keys", "Sq"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(device.Exchanges(), c.exchanges) << c.end;
  }
}

TEST_F(EndToEnd, EntriesSetStartAndStep) {
  PtyDevice device(Level(100));
  const RunResult run =
      Fqm({"--com2", device.path(), "--keys", "f12345<Enter>W$1F<Enter>w<Enter>q"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Setting("Startfrequenz"), "12345");
  EXPECT_EQ(Setting("Schrittweite"), "1");
  EXPECT_EQ(TuningWords(device.Received()).back(), WordFor(12345));
}

TEST_F(EndToEnd, SilentDeviceEndsWithTheAbortText) {
  PtyDevice device([](uint32_t, int) { return std::vector<uint8_t>{}; });
  const RunResult run = Fqm({"--com2", device.path(), "--keys", "B"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, kAbortOutput);
  EXPECT_EQ(File("fqm.cfg"), kDefaultRewritten);
}

TEST_F(EndToEnd, UnpluggedDeviceMidSweepEndsInOrder) {
  WriteFile(dir_.File("fqm.cfg"), ConfigWith(10000000, 35000000, 10000));
  std::atomic<PtyDevice*> unplug{nullptr};
  PtyDevice device([&](uint32_t, int exchange) {
    if (exchange == 50) unplug.load()->Unplug();
    return std::vector<uint8_t>{120};
  });
  unplug = &device;
  const RunResult run = Fqm({"--com2", device.path(), "--keys", "Su"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, kAbortOutput);
  EXPECT_EQ(Setting("Startfrequenz"), "10000000");
}

TEST_F(EndToEnd, SecondInterruptEndsAtOnceWithTheLineRestored) {
  PtyDevice device(Level(120));
  const unsigned cooked = device.LocalFlags();
  RunOptions options;
  options.while_running = [&](int pid) {
    AwaitExchanges(device, 50);
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGINT);
  };
  const RunResult run = Fqm({"--com2", device.path(), "--keys", ManyPasses(50)}, options);
  EXPECT_EQ(run.exit_code, 128 + SIGINT) << run.err;
  EXPECT_LT(device.Exchanges(), 201);
  EXPECT_EQ(device.LocalFlags(), cooked);
  // Ended at once: the file is still the default one written at start-up, not the rewrite.
  EXPECT_EQ(Setting("Korrfaktor2"), "2.5");
}

TEST_F(EndToEnd, SweepAgainstFqmSimOnAPseudoTerminal) {
  SimProcess sim({});
  ASSERT_EQ(sim.path().rfind("/dev/", 0), 0u) << sim.path();
  const RunResult run = Fqm({"--com2", sim.path(), "--keys", "SI"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<int> levels = Levels("fqm1.dat");
  ASSERT_EQ(levels.size(), 200u);
  const auto peak = std::max_element(levels.begin(), levels.end());
  EXPECT_GT(*peak, -10);
  EXPECT_NEAR(10000000 + 10000 * (peak - levels.begin()), 10700000, 100000);
  EXPECT_LT(levels.front(), -60);
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(10), 0);
}

}  // namespace
