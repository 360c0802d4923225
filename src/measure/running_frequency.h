// SPDX-License-Identifier: GPL-2.0-or-later
// The running frequency of the trace points: point i lies i - 1 steps above the start.
// Frequencies are signed 32-bit and wrap around on overflow, as 32-bit adds on the PC did.
#pragma once
#include <cstdint>

inline int32_t FrequencyPlus(int32_t frequency, int32_t step) {
  return static_cast<int32_t>(static_cast<uint32_t>(frequency) + static_cast<uint32_t>(step));
}

inline int32_t FrequencyMinus(int32_t frequency, int32_t step) {
  return static_cast<int32_t>(static_cast<uint32_t>(frequency) - static_cast<uint32_t>(step));
}

inline int32_t FrequencyTimes(int32_t step, int32_t count) {
  return static_cast<int32_t>(static_cast<uint32_t>(step) * static_cast<uint32_t>(count));
}
