// SPDX-License-Identifier: GPL-2.0-or-later
// The port chooser's keys and clicks, in-process: what each way of choosing gives, where the
// mark starts, the list that scrolls and follows plugging, what the screen says, and the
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

std::vector<ChooserEntry> Named(int count) {
  std::vector<ChooserEntry> entries;
  for (int i = 0; i < count; ++i) {
    ChooserEntry entry;
    entry.key = "e" + std::to_string(i);
    entry.what = "Adapter " + std::to_string(i);
    entries.push_back(entry);
  }
  return entries;
}

// The screen's rows that hold `text`.
int RowWith(const std::vector<std::string>& screen, const std::string& text) {
  for (size_t row = 0; row < screen.size(); ++row) {
    if (screen[row].find(text) != std::string::npos) return static_cast<int>(row);
  }
  return -1;
}

class PortChooser : public testing::Test {
 protected:
  std::string Run(const std::string& script, const std::string& marked, int count = 3) {
    std::string error;
    EXPECT_TRUE(SetKeyScript(script, error)) << error;
    return RunPortChooser(
        2, [count] { return Named(count); }, marked, "");
  }
  ScopedMachine machine_;
};

TEST_F(PortChooser, KeysMoveTheMarkFromWhereItStartsAndScrollThroughALongList) {
  const struct {
    const char* script;
    const char* marked;  // where the mark starts
    int count;
    const char* chosen;
  } cases[] = {
      {"<Enter>", "", 3, "e0"},
      {"<Enter>", "e2", 3, "e2"},
      {"<Enter>", "gone", 3, "e0"},
      {"<Down><Enter>", "", 3, "e1"},
      {"<Down><Down><Down><Down><Enter>", "", 3, "e2"},
      {"<Up><Up><Enter>", "e1", 3, "e0"},
      {"<Down><Down><Up><Enter>", "", 3, "e1"},
      {"<End><Enter>", "", 3, "e2"},
      {"<End><Home><Enter>", "", 3, "e0"},
      {"xq<Tab><Down><Enter>", "", 3, "e1"},  // other keys do nothing
      {"<Down><Esc>", "", 3, ""},
      // Beyond what the screen shows at once.
      {"<End><Enter>", "", 40, "e39"},
      {"<PgDn><Enter>", "", 40, "e14"},
      {"<PgDn><PgDn><PgDn><PgDn><Enter>", "", 40, "e39"},
      {"<PgDn><PgUp><Enter>", "", 40, "e0"},
      {"<PgUp><Enter>", "e30", 40, "e16"},
      {"<Enter>", "e35", 40, "e35"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.script, c.marked, c.count), c.chosen) << c.script << " from " << c.marked;
  }
}

TEST_F(PortChooser, TheQuitLeavesItUnchosen) {
  EscapeForGood();
  EXPECT_EQ(RunPortChooser(
                1, [] { return Named(3); }, "", "a note"),
            "");
}

TEST_F(PortChooser, AClickOnAnEntryChoosesItAndThePictureComesBack) {
  const std::vector<uint8_t> before = Snapshot();
  int x = 0, y = 0;
  ChooserEntryPoint(1, x, y);
  std::atomic<bool> done{false};
  // Clicks before the chooser is up count for nothing: they come until one has chosen.
  // As the window's thread does, the clicker holds the machine it was started on.
  std::thread clicker([&, &machine = CurrentMachine()] {
    while (!done.load()) {
      PortChooserClick(machine, 0, 0);  // outside every entry
      PortChooserClick(machine, x, y);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // The mark starts far down: the list is scrolled, and the second row is the entry shown there.
  const std::string chosen = RunPortChooser(
      2, [] { return Named(40); }, "e30", "");
  done.store(true);
  clicker.join();
  EXPECT_EQ(chosen, "e17");
  EXPECT_EQ(Snapshot(), before);
}

// The rows say what each port is and mark the wiring in force and a port this user may not
// open; the marked one's details stand whole under the list, however long, and so does why the
// chooser asks.
TEST_F(PortChooser, TheScreenAsksForTheTestersPortAndShowsTheMarkedEntryWhole) {
  std::vector<ChooserEntry> entries = Named(20);
  entries[0] = {"a", "FTDI FT232R USB UART", "A50285BI", "ttyUSB0", true, false, "a's name"};
  std::string advice;
  for (int i = 0; i < 30; ++i) advice += "word" + std::to_string(i) + " ";
  advice += "/dev/serial/by-id/usb-QinHeng_CH340-if00-port0 the end";
  entries[1] = {"b", "QinHeng CH340", "", "ttyUSB1", false, true, advice};
  std::string error;
  ASSERT_TRUE(SetKeyScript("<Down><Esc>", error)) << error;
  EXPECT_EQ(RunPortChooser(
                2, [&] { return entries; }, "a", "The tester did not answer."),
            "");
  const std::vector<std::string> screen = PortChooserText();
  ASSERT_EQ(screen.size(), 30u);
  EXPECT_EQ(RowWith(screen, "Stand-in"), -1);
  EXPECT_GE(RowWith(screen, "Which port is the network tester's cable plugged into?"), 0);
  EXPECT_GE(RowWith(screen, "through the PC's COM2"), 0);
  const int first = RowWith(screen, "FTDI FT232R USB UART");
  ASSERT_GE(first, 0);
  for (const char* part : {"A50285BI", "ttyUSB0", "in use"}) {
    EXPECT_NE(screen[first].find(part), std::string::npos) << part << " in " << screen[first];
  }
  const int second = RowWith(screen, "QinHeng CH340");
  ASSERT_EQ(second, first + 1);
  EXPECT_NE(screen[second].find("no access"), std::string::npos) << screen[second];
  EXPECT_EQ(screen[second].find("in use"), std::string::npos) << screen[second];
  // More below than the screen shows.
  EXPECT_NE(screen[first + kChooserRoom].find("more"), std::string::npos);
  // Under the list: the reason, then every word of the marked entry's details, in order.
  const int reason = RowWith(screen, "The tester did not answer.");
  ASSERT_GT(reason, first + kChooserRoom);
  std::string below;
  for (size_t row = reason + 1; row < screen.size() - 1; ++row) below += screen[row] + " ";
  size_t at = 0;
  for (int i = 0; i < 30; ++i) {
    at = below.find("word" + std::to_string(i) + " ", at);
    ASSERT_NE(at, std::string::npos) << i << ": " << below;
  }
  EXPECT_NE(below.find("/dev/serial/by-id/", at), std::string::npos) << below;
  EXPECT_NE(below.find("the end", at), std::string::npos) << below;
}

// A long reason and long details together (a refused open of a port with a long stable name,
// say): the list gives up rows, so that every word of both still stands under it.
TEST_F(PortChooser, ALongReasonAndLongDetailsStandWholeUnderAShorterList) {
  std::vector<ChooserEntry> entries = Named(20);
  std::string reason, detail;
  for (int i = 0; i < 50; ++i) reason += "reason" + std::to_string(i) + " ";
  for (int i = 0; i < 60; ++i) detail += "detail" + std::to_string(i) + " ";
  entries[0].detail = detail;
  std::string error;
  ASSERT_TRUE(SetKeyScript("<Esc>", error)) << error;
  EXPECT_EQ(RunPortChooser(
                2, [&] { return entries; }, "e0", reason),
            "");
  const std::vector<std::string> screen = PortChooserText();
  ASSERT_EQ(screen.size(), 30u);
  std::string below;
  for (size_t row = RowWith(screen, "reason0 "); row < screen.size() - 1; ++row) {
    below += screen[row] + " ";
  }
  size_t at = 0;
  for (const auto& [word, count] : {std::pair<std::string, int>{"reason", 50}, {"detail", 60}}) {
    for (int i = 0; i < count; ++i) {
      at = below.find(word + std::to_string(i) + " ", at);
      ASSERT_NE(at, std::string::npos) << word << i << ": " << below;
    }
  }
  // The list still shows the marked entry, and that more follow.
  const int first = RowWith(screen, "Adapter 0");
  ASSERT_GE(first, 0);
  EXPECT_LT(first, RowWith(screen, "reason0 "));
  EXPECT_GE(RowWith(screen, "\x19 more"), first);
}

// Plugged in while the chooser is up: the new adapter is listed within about a second, ahead of
// the marked one, and the mark stays on the entry it was on; pulled out, it goes.
TEST_F(PortChooser, TheListFollowsPluggingAndTheMarkStaysOnItsEntry) {
  std::atomic<int> listings{0};
  const ChooserListing listing = [&] {
    std::vector<ChooserEntry> entries = Named(3);
    const int n = ++listings;
    if (n >= 2) {
      ChooserEntry plugged;
      plugged.key = "new";
      plugged.what = "Plugged in";
      entries.insert(entries.begin(), plugged);
    }
    return entries;
  };
  std::string error;
  ASSERT_TRUE(SetKeyScript("<wait 1500><Enter>", error)) << error;
  EXPECT_EQ(RunPortChooser(2, listing, "e1", ""), "e1");
  EXPECT_GE(listings.load(), 2);
  EXPECT_GE(RowWith(PortChooserText(), "Plugged in"), 0);
  // Now the marked entry goes: the mark stays where it was in the list.
  listings = 0;
  const ChooserListing unplugging = [&] {
    std::vector<ChooserEntry> entries = Named(3);
    if (++listings > 1) entries.erase(entries.begin() + 1);
    return entries;
  };
  ASSERT_TRUE(SetKeyScript("<wait 1500><Enter>", error)) << error;
  EXPECT_EQ(RunPortChooser(2, unplugging, "e1", ""), "e2");
  EXPECT_EQ(RowWith(PortChooserText(), "Adapter 1"), -1);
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

TEST(PortChooserLayout, TextIsWrappedWholeAtBlanksAndSlashes) {
  const struct {
    const char* text;
    size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 10, {}},
      {"short", 10, {"short"}},
      {"one two three four", 9, {"one two", "three", "four"}},
      {"/dev/serial/by-id/usb-x", 12, {"/dev/serial/", "by-id/usb-x"}},
      {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapLines(c.text, c.width), c.lines) << c.text;
}

}  // namespace
