// SPDX-License-Identifier: GPL-2.0-or-later
// The sweep and the axis reset: erase colours, live drawing, the key test after a whole pass,
// the abort in the middle of one and heights beyond the screen.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/settings.h"
#include "measure/sweep.h"
#include "platform/bios/keyboard.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/machine_state.h"
#include "platform/video/framebuffer.h"
#include "support/machine_fixture.h"
#include "support/measure_screen.h"
#include "support/port_recorder.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

TEST(EraseColour, GridGreyOnMultiplesOfFortyElseBackground) {
  const struct {
    int32_t height;
    int colour;
  } cases[] = {{0, 7},  {40, 7}, {320, 7}, {360, 7}, {32760, 7},
               {39, 1}, {41, 1}, {321, 1}, {1, 1},   {32767, 1}};
  for (const auto& c : cases) EXPECT_EQ(EraseColour(c.height), c.colour) << c.height;
}

constexpr int kX0 = GraphX0;
constexpr int kY0 = GraphY0;
int PointX(int i) {
  return kX0 + 2 * i - 1;
}

// Types a key from a thread of its own while the device is asked for a given exchange: the
// responder runs inside the machine and may not touch the keyboard itself, so it waits until
// the key is in the buffer before it answers.
class KeyTypist {
 public:
  KeyTypist() : thread_([this] { Run(); }) {}
  ~KeyTypist() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  // Called by the responder: returns once the key has been typed.
  void TypeNow(uint8_t key) {
    std::unique_lock<std::mutex> lock(mutex_);
    key_ = key;
    wanted_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !wanted_ || stop_; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return wanted_ || stop_; });
      if (stop_) return;
      PushKey(key_);
      wanted_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool wanted_ = false;
  bool stop_ = false;
  uint8_t key_ = 0;
  std::thread thread_;
};

class Sweep : public MachineFixture {
 protected:
  // A sweep that never stops would hang the test: past this many exchanges the device falls
  // silent, which ends any sweep.
  static constexpr int kMostExchanges = 1000;

  // Set up and taken down around the machine, which MachineFixture boots and tears down
  // (Boot may be called again within a test).
  Sweep() {
    ResetTraces();
    StartTestScreen();
  }
  ~Sweep() override { ResetTraces(); }

  // `level(n)` answers exchange n (from 1); a negative level is silence. With Korrfaktor2 1 a
  // level gives the height level - 50.
  void Boot(std::function<int(int)> level) {
    BootWithResponder([this, level](uint32_t) {
      const int n = ++exchanges_;
      if (n == key_at_) typist_.TypeNow('p');
      if (on_request_) on_request_(n);
      const int answer = n > kMostExchanges ? -1 : level(n);
      if (answer < 0) return std::vector<uint8_t>{};
      std::vector<uint8_t> bytes{static_cast<uint8_t>(answer)};
      if (trailing_) {
        const std::vector<uint8_t> more = trailing_(n);
        bytes.insert(bytes.end(), more.begin(), more.end());
      }
      return bytes;
    });
    Settings.Korrfaktor1 = 50;
    Settings.Korrfaktor2 = 1.0;
  }

  // Draws a previous pass: every point white at `heights[i]`, both buffers holding it.
  void DrawPreviousPass(const std::function<int16_t(int)>& heights) {
    for (int i = 1; i <= kTracePoints; ++i) {
      ShownTrace[i] = NewTrace[i] = heights(i);
      PutPixel(PointX(i), kY0 - ShownTrace[i], 15);
    }
  }

  std::atomic<int> exchanges_{0};
  int key_at_ = 0;                       // exchange during which a key is typed
  std::function<void(int)> on_request_;  // runs in the responder
  // Bytes the device sends after its level at exchange n.
  std::function<std::vector<uint8_t>(int)> trailing_;
  KeyTypist typist_;
};

TEST_F(Sweep, EachPointIsErasedInItsColourAndPlottedAsItIsMeasured) {
  const int16_t old_heights[] = {0, 40, 360, 39, 41, 321};
  const int16_t expected_erase[] = {7, 7, 7, 1, 1, 1};
  auto old_height = [&](int i) { return old_heights[(i - 1) % 6]; };
  DrawPreviousPass(old_height);

  // While point n is asked for, point n - 1 is already drawn at its new height (100) and its
  // old place erased, and point n still stands where it was.
  const uint8_t* frame = FrameBuffer();
  auto at = [frame](int x, int y) { return frame[y * kScreenWidth + x]; };
  std::vector<int> not_live;
  on_request_ = [&](int n) {
    if (n < 2 || n > kTracePoints) return;
    const int done = n - 1;
    if (at(PointX(done), kY0 - 100) != 15 ||
        at(PointX(done), kY0 - old_height(done)) != expected_erase[(done - 1) % 6] ||
        at(PointX(n), kY0 - old_height(n)) != 15) {
      not_live.push_back(n);
    }
  };
  key_at_ = 1;
  Boot([](int) { return 150; });
  RunSweep(kX0, kY0);

  EXPECT_EQ(exchanges_, kTracePoints);
  EXPECT_TRUE(not_live.empty()) << not_live.size() << " points, the first at "
                                << (not_live.empty() ? 0 : not_live[0]);
  for (int i = 1; i <= kTracePoints; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ShownTrace[i], 100);
    EXPECT_EQ(NewTrace[i], 100);
    EXPECT_EQ(PixelAt(PointX(i), kY0 - 100), 15);
    EXPECT_EQ(PixelAt(PointX(i), kY0 - old_height(i)), expected_erase[(i - 1) % 6]);
  }
}

TEST_F(Sweep, UnchangedHeightStaysWhite) {
  DrawPreviousPass([](int) { return int16_t{40}; });
  key_at_ = 1;
  Boot([](int) { return 90; });
  RunSweep(kX0, kY0);
  for (int i = 1; i <= kTracePoints; ++i) EXPECT_EQ(PixelAt(PointX(i), kY0 - 40), 15) << i;
}

TEST_F(Sweep, KeyStopsTheSweepOnlyAfterTheWholePass) {
  const struct {
    int key_at;
    int exchanges;
  } cases[] = {
      {5, 200},    // during the first pass
      {200, 200},  // while its last point is measured
      {201, 400},  // at the first point of the second pass
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key_at);
    while (KeyPressed()) ReadKey();
    exchanges_ = 0;
    key_at_ = c.key_at;
    // Each pass answers with its own level: pass 1 gives height 10, pass 2 height 20.
    Boot([](int n) { return 60 + 10 * ((n - 1) / kTracePoints); });
    RunSweep(kX0, kY0);
    EXPECT_EQ(exchanges_, c.exchanges);
    EXPECT_EQ(Settings.AbortFlag, 0);
    const int16_t last = static_cast<int16_t>(10 * (c.exchanges / kTracePoints));
    for (int i = 1; i <= kTracePoints; ++i) ASSERT_EQ(ShownTrace[i], last) << i;
    // The key is left for the command loop.
    ASSERT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'p');
  }
}

TEST_F(Sweep, BytesAfterALevelNeverBecomeTheNextPoint) {
  const struct {
    const char* device;
    std::function<std::vector<uint8_t>(int)> trailing;
    bool late;  // the bytes come while the next word goes out, the last of them half a
                // character time before its last byte (machine time: the same every run)
  } cases[] = {
      {"a CR after every level", [](int) { return std::vector<uint8_t>{0x0D}; }, false},
      {"one stray byte after point 50",
       [](int n) { return n == 50 ? std::vector<uint8_t>{0xF0} : std::vector<uint8_t>{}; }, false},
      {"a slow CR LF after every level",
       [](int) {
         return std::vector<uint8_t>{0x0D, 0x0A};
       },
       true},
      {"two slow stray bytes after point 50",
       [](int n) {
         return n == 50 ? std::vector<uint8_t>{0xF0, 0xF1} : std::vector<uint8_t>{};
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    exchanges_ = 0;
    key_at_ = 1;
    trailing_ = c.late ? nullptr : c.trailing;
    // Every point its own height: point n at n.
    Boot([](int n) { return 50 + n; });
    LateBytes device(c.late ? c.trailing : [](int) { return std::vector<uint8_t>{}; });
    ScopedPortBus scoped(&device);
    RunSweep(kX0, kY0);
    EXPECT_EQ(exchanges_, kTracePoints);
    EXPECT_EQ(Settings.AbortFlag, 0);
    for (int i = 1; i <= kTracePoints; ++i) ASSERT_EQ(ShownTrace[i], i) << i;
    while (KeyPressed()) ReadKey();
  }
}

TEST_F(Sweep, FailedExchangeAtPoint120KeepsTheRestOfThePreviousPass) {
  // Pass 1 at height 100 everywhere; pass 2 at height 200 until point 120 gets no answer.
  Boot([](int n) { return n <= kTracePoints ? 150 : n < kTracePoints + 120 ? 250 : -1; });
  RunSweep(kX0, kY0);

  EXPECT_EQ(exchanges_, kTracePoints + 120);
  EXPECT_EQ(Settings.AbortFlag, 1);
  for (int i = 1; i <= kTracePoints; ++i) {
    SCOPED_TRACE(i);
    const int16_t height = i < 120 ? 200 : 100;
    const int16_t other = i < 120 ? 100 : 200;
    EXPECT_EQ(ShownTrace[i], height);
    EXPECT_EQ(NewTrace[i], height);
    EXPECT_EQ(PixelAt(PointX(i), kY0 - height), 15);
    // Before 120 the old point was erased in blue; from 120 on nothing is drawn at 200.
    EXPECT_EQ(PixelAt(PointX(i), kY0 - other), 1);
  }
}

TEST_F(Sweep, HeightsBelowZeroLieOnTheBottomAndHeightsBeyondSixteenBitsAreHeld) {
  // Korrfaktor2 200: level 255 gives 41000 pixels, more than a trace slot holds; it is stored
  // as 32767, far above the screen, where the point is not drawn.
  key_at_ = 1;
  Boot([](int n) { return n % 2 == 1 ? 10 : 255; });
  Settings.Korrfaktor2 = 200;
  const std::vector<uint8_t> before = Screen();
  RunSweep(kX0, kY0);

  std::vector<uint8_t> expected = before;
  for (int i = 1; i <= kTracePoints; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ShownTrace[i], i % 2 == 1 ? 0 : 32767);
    // Every point's old height 0 is erased in grey; odd points are white there again.
    expected[kY0 * kScreenWidth + PointX(i)] = i % 2 == 1 ? 15 : 7;
  }
  EXPECT_TRUE(Screen() == expected) << FrameDifference(expected, Screen());

  // The held points are erased and flattened without drawing outside the screen.
  ResetRange(kX0, kY0, 10000000, 10000);
  for (int i = 1; i <= kTracePoints; ++i) ASSERT_EQ(ShownTrace[i], 0);
}

class AxisReset : public testing::Test {
 protected:
  ScopedMachine machine_;
  void SetUp() override {
    ResetTraces();
    StartTestScreen();
  }
  void TearDown() override { ResetTraces(); }
};

TEST_F(AxisReset, RelabelsTheAxisAndFlattensTheTrace) {
  const struct {
    int32_t start, step;
    const char* labels[6];
  } cases[] = {
      {10000000,
       10000,
       {"10.000.000", "10.400.000", "10.800.000", "11.200.000", "11.600.000", "12.000.000"}},
      // 40 steps overflow signed 32 bits: the labels wrap as the PC's 32-bit adds did.
      {1000,
       100000000,
       {"1.000", "-294.966.296", "-589.933.592", "-884.900.888", "-1179.868.184", "-1474.835.480"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    // What ResetRange is to leave: the six labels in grey, the old points erased (grey on
    // multiples of 40, blue elsewhere) and a white dot on the bottom line for every point.
    ClearTestScreen();
    SetColor(7);
    for (int k = 0; k < 6; ++k) OutTextXY(42 + 80 * k, 390, c.labels[k]);
    for (int i = 1; i <= kTracePoints; ++i) {
      const int16_t old = static_cast<int16_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 40 : 77);
      if (old != 0) PutPixel(PointX(i), kY0 - old, old % 40 == 0 ? 7 : 1);
      PutPixel(PointX(i), kY0, 15);
    }
    const std::vector<uint8_t> expected = Screen();

    // Before: a trace at those heights, and marks in the label row that are to go.
    ClearTestScreen();
    for (int i = 1; i <= kTracePoints; ++i) {
      ShownTrace[i] = NewTrace[i] = static_cast<int16_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 40 : 77);
      PutPixel(PointX(i), kY0 - ShownTrace[i], 15);
    }
    for (int x = 42; x <= 600; x += 37) PutPixel(x, 390 + x % 11, 14);
    SetColor(3);
    ResetRange(kX0, kY0, c.start, c.step);

    EXPECT_TRUE(Screen() == expected) << FrameDifference(expected, Screen());
    EXPECT_EQ(GetColor(), 15);
    for (int i = 1; i <= kTracePoints; ++i) {
      ASSERT_EQ(ShownTrace[i], 0);
      ASSERT_EQ(NewTrace[i], 0);
    }
  }
}

}  // namespace
