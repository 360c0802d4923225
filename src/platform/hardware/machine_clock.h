// SPDX-License-Identifier: GPL-2.0-or-later
// The kinds of time the machine's clock keeps: one name for the board's clock and for the test
// hooks that choose it.
#pragma once

namespace pc {

enum class MachineClock {
  kReal,     // the host's monotonic clock (what the program runs on)
  kManual,   // time stands until it is moved on (AdvanceMachineClock); LSR reads never wait,
             // so code that polls the transmitter (SendByte, MeasureLevel) wants virtual or
             // real time
  kVirtual,  // as manual, and whenever the main line waits (Halt, the transmitter) time jumps
             // straight to the next event: a silent device times out at once
};

}  // namespace pc
