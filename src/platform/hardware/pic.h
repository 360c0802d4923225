// SPDX-License-Identifier: GPL-2.0-or-later
// The 8259 interrupt controller as the program uses it: the mask register (0x21), the command
// register (0x20) for end-of-interrupt, and the in-service bits that hold back requests of the
// same or lower priority until then. IRQ 0 has the highest priority.
#pragma once
#include <cstdint>

namespace pc {

class Pic {
 public:
  static bool Decodes(uint16_t port) { return port == kCommand || port == kMask; }
  void Reset() {
    mask_ = 0xB8;
    in_service_ = 0;
  }
  uint8_t Read(uint16_t port) const { return port == kMask ? mask_ : in_service_; }
  void Write(uint16_t port, uint8_t value);

  bool Masked(int irq) const { return (mask_ & (1u << irq)) != 0; }
  // The line to serve among the raised `requests` (bit n: IRQ n): not masked, and nothing of
  // its priority or higher in service. -1: none.
  int Pick(uint8_t requests) const;
  // The CPU takes the interrupt: the line is in service until its end-of-interrupt.
  void Acknowledge(int irq) { in_service_ |= static_cast<uint8_t>(1u << irq); }

 private:
  static constexpr uint16_t kCommand = 0x20;
  static constexpr uint16_t kMask = 0x21;
  uint8_t mask_ = 0xB8;
  uint8_t in_service_ = 0;
};

}  // namespace pc
