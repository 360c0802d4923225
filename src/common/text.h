// SPDX-License-Identifier: GPL-2.0-or-later
// Number texts and rounding shared by all parts of the program.
#pragma once
#include <cstdint>
#include <string>

// Plain signed decimal, no separators.
std::string DecimalText(int32_t value);
// Decimal text with "." before the last 3 characters (if longer than 3), then before the last 7
// (if then longer than 7); the sign counts as a character.
std::string FormatFrequency(int32_t value);
// Nearest whole number, halves away from zero. A result outside signed 32 bits (or NaN) ends
// the program with run-time error 207.
int32_t Round(double value);
