// SPDX-License-Identifier: GPL-2.0-or-later
// The start and step lines under the grid, the result area, and number entry.
#pragma once
#include <cstdint>

void ClearResultArea();
void ShowStartLine();  // measures at Startfrequenz
void ShowStepLine();
// Reads keys into the entry field (the viewport the caller set) until Enter; the target takes
// the parsed value or 1. False when the machine asked the program to end during the entry:
// the target is unchanged and LastKey holds Escape.
bool ReadNumber(int32_t& target);
void EnterStartFrequency();
void EnterStep();
