// SPDX-License-Identifier: GPL-2.0-or-later
// The "-" and "+" commands: level scale from ten readings at a fixed frequency.
#pragma once
#include <cstdint>

constexpr int32_t CalibrationFrequency = 10000000;

void CalibrateOffset();
void CalibrateScale();
