// SPDX-License-Identifier: GPL-2.0-or-later
// The 8259: mask, end-of-interrupt and priority.
#include "platform/hardware/pic.h"

namespace pc {

void Pic::Write(uint16_t port, uint8_t value) {
  if (port == kMask) {
    mask_ = value;
    return;
  }
  if ((value & 0xE0) == 0x20) {
    // Non-specific EOI: the highest-priority interrupt in service ends.
    in_service_ &= static_cast<uint8_t>(in_service_ - 1);
  } else if ((value & 0xE0) == 0x60) {
    in_service_ &= static_cast<uint8_t>(~(1u << (value & 7)));
  }
}

int Pic::Pick(uint8_t requests) const {
  for (int irq = 0; irq < 8; ++irq) {
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    if ((requests & bit) == 0 || Masked(irq)) continue;
    if ((in_service_ & ((bit << 1) - 1)) == 0) return irq;
  }
  return -1;
}

}  // namespace pc
