// SPDX-License-Identifier: GPL-2.0-or-later
// The port chooser's keys and clicks, in-process: what each way of choosing gives, and the
// picture given back as it was.
#include "platform/port_chooser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/bios/keyboard.h"
#include "platform/machine_state.h"
#include "support/frame_probe.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

class PortChooser : public testing::Test {
 protected:
  ScopedMachine machine_;
  const std::vector<std::string> entries_ = {"first", "second", "Simulated tester"};
};

TEST_F(PortChooser, KeysMoveTheMarkWithinTheListAndEnterOrEscEnd) {
  const struct {
    const char* script;
    int chosen;
  } cases[] = {
      {"<Enter>", 0},
      {"<Down><Enter>", 1},
      {"<Down><Down><Down><Down><Enter>", 2},
      {"<Up><Up><Enter>", 0},
      {"<Down><Down><Up><Enter>", 1},
      {"<End><Enter>", 2},
      {"<End><Home><Enter>", 0},
      {"xq<Tab><Down><Enter>", 1},  // other keys do nothing
      {"<Down><Esc>", -1},
  };
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(SetKeyScript(c.script, error)) << error;
    EXPECT_EQ(RunPortChooser(2, entries_, ""), c.chosen) << c.script;
  }
}

TEST_F(PortChooser, TheQuitLeavesItUnchosen) {
  EscapeForGood();
  EXPECT_EQ(RunPortChooser(1, entries_, "a note"), -1);
}

TEST_F(PortChooser, AClickOnAnEntryChoosesItAndThePictureComesBack) {
  const std::vector<uint8_t> before = Snapshot();
  int x = 0, y = 0;
  ChooserEntryPoint(1, x, y);
  std::atomic<bool> done{false};
  // Clicks before the chooser is up count for nothing: they come until one has chosen.
  std::thread clicker([&] {
    while (!done.load()) {
      PortChooserClick(0, 0);  // outside every entry
      PortChooserClick(x, y);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const int chosen = RunPortChooser(2, entries_, "");
  done.store(true);
  clicker.join();
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(Snapshot(), before);
}

TEST(PortChooserLayout, OnlyEntriesAreHit) {
  int x = 0, y = 0;
  for (int entry = 0; entry < 3; ++entry) {
    ChooserEntryPoint(entry, x, y);
    EXPECT_EQ(ChooserEntryAt(x, y, 3), entry);
    EXPECT_EQ(ChooserEntryAt(8, y, 3), -1);    // left of the bar
    EXPECT_EQ(ChooserEntryAt(630, y, 3), -1);  // right of it
  }
  ChooserEntryPoint(3, x, y);
  EXPECT_EQ(ChooserEntryAt(x, y, 3), -1);  // below the last
  ChooserEntryPoint(kChooserRoom, x, y);
  EXPECT_EQ(ChooserEntryAt(x, y, 40), -1);  // beyond what the screen shows
  ChooserEntryPoint(0, x, y);
  EXPECT_EQ(ChooserEntryAt(x, y - 16, 3), -1);  // above the first
}

}  // namespace
