// SPDX-License-Identifier: GPL-2.0-or-later
// One measurement exchange: tuning word out, settling wait, command out, level back.
#include "measure_exchange.h"

#include <cmath>

#include "../control/settings.h"
#include "platform/crt.h"
#include "platform/interrupts.h"
#include "serial_driver.h"

// At 18.2 ticks a second, 6 ticks are between 275 and 330 ms: room for a USB adapter's latency
// timers in both directions and a scheduling delay on a busy host, against an answer that
// needs about 3 ms on the line.
const uint16_t ReplyTimeoutTicks = 6;

uint32_t TuningWord(int32_t frequency, int32_t clock) {
  // Outside 0 .. just below half the clock the generator is given the nearest end of it.
  constexpr double Highest = 2147483647.0;
  if (clock <= 0 || frequency <= 0) return 0;
  const double scale = 4294967296.0 / clock;
  const double word = std::round(scale * frequency);
  if (!(word < Highest)) return static_cast<uint32_t>(Highest);
  return static_cast<uint32_t>(word);
}

void MeasureLevel(int32_t frequency, uint8_t& level, uint8_t& abort_flag) {
  ResetReceiveBuffer();
  abort_flag = 0;
  const uint32_t word = TuningWord(frequency, Settings.Taktfrequenz);
  SendByte(static_cast<uint8_t>(word & 0xFF));
  SendByte(static_cast<uint8_t>(word >> 8 & 0xFF));
  SendByte(static_cast<uint8_t>(word >> 16 & 0xFF));
  // The ring is emptied once more as the last byte of the word goes out, at the start of the
  // settling wait: what arrived by then is left over from the exchange before (a second byte
  // after its level, a stray byte on the line), since no device answers a word it does not
  // have in full. Emptied once the transmitter can take that byte and just before it is
  // handed over, so that not even a device that answers the instant the word is in can lose
  // its answer to the reset.
  AwaitTransmitter();
  ResetReceiveBuffer();
  SendByte(static_cast<uint8_t>(word >> 24 & 0xFF));
  Delay(Settings.Delay > 1 ? static_cast<unsigned>(Settings.Delay) : 2);
  SendByte(MeasureCommand);
  const uint16_t StartTick = TickCount;
  while (ReceiveHead == ReceiveTail) {
    if (static_cast<uint16_t>(TickCount - StartTick) >= ReplyTimeoutTicks) {
      abort_flag = 1;
      return;
    }
    Halt();
  }
  const uint16_t tail = ReceiveTail;
  level = ReceiveBuffer[tail];
  ReceiveTail = static_cast<uint16_t>(tail == ReceiveBufferSize - 1 ? 0 : tail + 1);
}
