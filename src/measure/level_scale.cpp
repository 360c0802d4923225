// SPDX-License-Identifier: GPL-2.0-or-later

#include "level_scale.h"

#include "../common/text.h"
#include "../control/settings.h"

// With Korrfaktor1 50 and Korrfaktor2 2.5, level 178 gives 128 * 2.5 = 320 pixels; levels below 50
// give negative heights.
int32_t LevelToPixels(uint8_t level) {
  const int32_t difference = static_cast<int32_t>(level) - Settings.Korrfaktor1;
  return Round(difference * Settings.Korrfaktor2);
}

int32_t PixelsToDb(int32_t height) {
  return Round((static_cast<double>(height) - 320.0) / 4.0);
}

// Rounds once, from the unrounded height, so it can differ from PixelsToDb(LevelToPixels(level)).
int32_t LevelToDb(uint8_t level) {
  const int32_t difference = static_cast<int32_t>(level) - Settings.Korrfaktor1;
  return Round((difference * Settings.Korrfaktor2 - 320.0) / 4.0);
}
