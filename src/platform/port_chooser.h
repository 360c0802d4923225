// SPDX-License-Identifier: GPL-2.0-or-later
// The port chooser: a screen of the stand-in's own, in the manner of a PC's setup screen,
// drawn into the 640 x 480 picture (80 x 30 cells of 8 x 16). It lists what a COM port can be
// wired to, the first entry marked; Up/Down and Enter, or a click on an entry, choose; Esc
// leaves it unchosen. It takes the keyboard buffer's keys (the key script's and the typed
// ones) while it is up, and gives the picture back as it found it.
#pragma once
#include <string>
#include <vector>

namespace pc {

// The most entries the screen shows; entries beyond are not shown.
constexpr int kChooserRoom = 16;
// The entry at picture point (x, y) of a chooser of `count` entries, -1 for none.
int ChooserEntryAt(int x, int y, int count);
// The picture point at the middle of entry `entry` (tests, for a click).
void ChooserEntryPoint(int entry, int& x, int& y);

// Shows the chooser for COM `number` with `entries` (code page 437 texts) and `note` under
// them (why the last choice could not be used; "" for none) on the main line, and returns the
// chosen entry, or -1 on Esc (and when the quit is asked for).
int RunPortChooser(int number, const std::vector<std::string>& entries, const std::string& note);
// A click of the window at picture point (x, y), from the window's thread.
void PortChooserClick(int x, int y);

}  // namespace pc
