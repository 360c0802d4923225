// SPDX-License-Identifier: GPL-2.0-or-later
// One measurement with the device: tune the generator, ask for a level, take the answer.
#pragma once
#include <cstdint>

constexpr uint8_t MeasureCommand = 0xAA;
extern const uint16_t ReplyTimeoutTicks;

// The generator's tuning word for `frequency` at reference clock `clock` (both Hz).
uint32_t TuningWord(int32_t frequency, int32_t clock);
// Sends the tuning word and the command; `level` takes the answer, `abort_flag` becomes 1 when
// none came in time (then `level` is unchanged).
void MeasureLevel(int32_t frequency, uint8_t& level, uint8_t& abort_flag);
