// SPDX-License-Identifier: GPL-2.0-or-later
// The port chooser: a screen of the stand-in's own that asks where the tester is connected,
// drawn into the 640 x 480 picture (80 x 30 cells of 8 x 16). It lists what a COM port can be
// wired to, as many entries as there are (the list scrolls), the mark on the entry it is given;
// the marked entry's details and the reason it asks stand whole under the list. Up/Down,
// PgUp/PgDn, Home/End and Enter, or a click on an entry, choose; Esc leaves it unchosen. While
// it is up the entries are asked for again about twice a second, so the list follows what is
// plugged in. It takes the keyboard buffer's keys (the key script's and the typed ones) while
// it is up, and gives the picture back as it found it.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace pc {

class Machine;  // machine_state.h

struct ChooserEntry {
  std::string key;         // what the entry stands for, the same from one listing to the next
  std::string what;        // what the user recognises (maker and product), code page 437
  std::string serial;      // its serial number, "" for none
  std::string node;        // the device's short name (ttyUSB0, COM5), "" for none
  bool current = false;    // the wiring in force
  bool no_access = false;  // this user may not open it
  std::string detail;      // shown whole under the list while the entry is marked
};

// The entries as they are now (called on the chooser's thread).
using ChooserListing = std::function<std::vector<ChooserEntry>()>;

// The most entries the screen shows at once; the list scrolls through the rest.
constexpr int kChooserRoom = 15;
// The entry row at picture point (x, y) of a chooser showing `count` entries (0 for the first
// one shown), -1 for none.
int ChooserEntryAt(int x, int y, int count);
// The picture point at the middle of entry row `row` (tests, for a click).
void ChooserEntryPoint(int row, int& x, int& y);

// Shows the chooser for COM `number` with the entries `listing` gives, the mark on the entry
// whose key is `marked` (the first where none is), and `reason` under them (why it asks; ""
// for none), on the main line. Returns the chosen entry's key, or "" on Esc (and when the quit
// is asked for).
std::string RunPortChooser(int number, const ChooserListing& listing, const std::string& marked,
                           const std::string& reason);
// A click of the window of `machine` at picture point (x, y), from the window's thread.
void PortChooserClick(Machine& machine, int x, int y);
// What the chooser shows now, or showed last, as text (tests).
std::vector<std::string> PortChooserText();
// `text` broken into lines of at most `width` characters, at a blank or after a slash where
// there is one (code page 437 or UTF-8 alike).
std::vector<std::string> WrapLines(const std::string& text, size_t width);

}  // namespace pc
