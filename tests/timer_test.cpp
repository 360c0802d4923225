// SPDX-License-Identifier: GPL-2.0-or-later
// The timer tick as the board drives it, with time passed in: ticks a late platform thread
// missed are made up, while time that stood still (a stopped process, a suspended host) is a
// pause after which the tick goes on at its own pace, so that a wait of six ticks still lasts
// six ticks of running time.
#include "platform/hardware/timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

constexpr Nanos P = kTickPeriodNs;

// What the board's platform thread does when it wakes at `now`: the stall check, then every
// tick due by then, one at a time. Returns how many ticks were delivered.
int WakeAt(Timer& timer, Nanos now) {
  timer.Resume(now);
  int delivered = 0;
  while (timer.NextTick() <= now) {
    timer.CatchUp(timer.NextTick());
    if (timer.pending()) {
      timer.Acknowledge();
      ++delivered;
    }
  }
  return delivered;
}

TEST(TimerTick, LateWakeUpsMakeUpTheirTicksAndStallsDoNot) {
  const struct {
    const char* what;
    Nanos woken;    // the platform thread's first wake-up after Start(0)
    int delivered;  // ticks delivered at once
    Nanos next;     // when the next one falls due
  } cases[] = {
      {"on time", P, 1, 2 * P},
      {"between two ticks", 5 * P / 2, 2, 3 * P},
      {"the first tick exactly three periods late", 4 * P, 4, 5 * P},
      // A stall: the time since Start stood still, the first tick is still a period away.
      {"a nanosecond more", 4 * P + 1, 0, 5 * P + 1},
      {"stopped for three seconds", 3000000000, 0, 3000000000 + P},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Timer timer;
    timer.Start(0);
    EXPECT_EQ(WakeAt(timer, c.woken), c.delivered);
    EXPECT_EQ(timer.NextTick(), c.next);
  }
}

TEST(TimerTick, AfterAStallTheTickKeepsItsPace) {
  Timer timer;
  timer.Start(0);
  ASSERT_EQ(WakeAt(timer, P), 1);
  ASSERT_EQ(WakeAt(timer, P + P / 4), 0);
  // Stood still from a quarter period after the first tick until ten periods later.
  const Nanos resumed = 11 * P + P / 4;
  EXPECT_EQ(WakeAt(timer, resumed), 0);
  std::vector<Nanos> ticks;
  while (ticks.size() < 4) {
    const Nanos due = timer.NextTick();
    ASSERT_EQ(WakeAt(timer, due - 1), 0);
    ASSERT_EQ(WakeAt(timer, due), 1);
    ticks.push_back(due);
  }
  EXPECT_EQ(ticks, (std::vector<Nanos>{12 * P, 13 * P, 14 * P, 15 * P}));
}

// A wait for six ticks (as the exchange waits for its answer) that begins half a period after a
// tick and stands still for a minute right after its next tick: it ends after more than five
// and at most six periods of running time.
TEST(TimerTick, SixTickWaitAcrossAStallLastsSixTicksOfRunningTime) {
  Timer timer;
  timer.Start(0);
  ASSERT_EQ(WakeAt(timer, P), 1);
  const Nanos begun = 3 * P / 2;
  const Nanos stopped = 2 * P, resumed = stopped + 60000000000;
  int ticks = WakeAt(timer, stopped);
  ASSERT_EQ(ticks, 1);
  Nanos now = resumed;
  ticks += WakeAt(timer, now);
  while (ticks < 6) {
    now = timer.NextTick();
    ticks += WakeAt(timer, now);
  }
  const Nanos running = (stopped - begun) + (now - resumed);
  EXPECT_GT(running, 5 * P);
  EXPECT_LE(running, 6 * P);
}

TEST(TimerTick, StoppedTimerRaisesNothing) {
  Timer timer;
  EXPECT_EQ(WakeAt(timer, 100 * P), 0);
  EXPECT_EQ(timer.NextTick(), kNever);
}

}  // namespace
