// SPDX-License-Identifier: GPL-2.0-or-later

#include "text.h"

#include <cmath>
#include <cstdio>

#include "platform/dos.h"

// Turns 32-bit numbers into text and doubles into 32-bit numbers, stopping at RunError when a
// value does not fit.
std::string DecimalText(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  return text;
}

// 10000000 becomes "10000.000", then "10.000.000"; the second test counts the point just inserted.
std::string FormatFrequency(int32_t value) {
  std::string text = DecimalText(value);
  if (text.size() > 3) text.insert(text.size() - 3, ".");
  if (text.size() > 7) text.insert(text.size() - 7, ".");
  return text;
}

int32_t Round(double value) {
  // Halves go away from zero; std::round does exactly that.
  const double rounded = std::round(value);
  // Written as a negated range so that NaN, which fails both comparisons, is caught too.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    RunError(kInvalidFloatingPointOperation, "rounded value out of range");
  }
  return static_cast<int32_t>(rounded);
}
