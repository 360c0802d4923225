// SPDX-License-Identifier: GPL-2.0-or-later
// The power-on interrupt vectors and the BIOS serial service on the emulated ports.
#include "platform/bios/bios.h"

#include "platform/ports.h"

namespace pc {

namespace {

// Leaves the registers untouched, so a caller of an interrupt nobody serves gets back just what it
// passed in.
void InterruptReturn(Registers&) {}

// An interrupt line nobody claimed: acknowledge it and mask it, so it cannot come again.
template <int Irq>
void UnclaimedHardwareInterrupt(Registers&) {
  outportb(0x21, static_cast<uint8_t>(inportb(0x21) | (1u << Irq)));
  outportb(0x20, 0x20);
}

void TimerHook(Registers&) {}

constexpr InterruptHandler kHardware[8] = {
    UnclaimedHardwareInterrupt<0>, UnclaimedHardwareInterrupt<1>, UnclaimedHardwareInterrupt<2>,
    UnclaimedHardwareInterrupt<3>, UnclaimedHardwareInterrupt<4>, UnclaimedHardwareInterrupt<5>,
    UnclaimedHardwareInterrupt<6>, UnclaimedHardwareInterrupt<7>,
};

// Divisors for the eight BIOS rates 110, 150, 300, 600, 1200, 2400, 4800 and 9600 baud.
constexpr uint16_t kDivisors[8] = {1047, 768, 384, 192, 96, 48, 24, 12};

constexpr uint8_t kTimeout = 0x80;

}  // namespace

InterruptHandler PowerOnVector(uint8_t vector) {
  if (vector >= 0x08 && vector <= 0x0F) return kHardware[vector - 0x08];
  if (vector == 0x14) return BiosSerialService;
  if (vector == 0x1C) return TimerHook;
  return InterruptReturn;
}

void InstallPowerOnVectors() {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int vector = 0; vector < 256; ++vector) {
    SetIntVec(static_cast<uint8_t>(vector), PowerOnVector(static_cast<uint8_t>(vector)));
  }
}

void BiosSerialService(Registers& regs) {
  // A port other than 0 or 1 reports a timeout in AH, keeps AL and touches no hardware.
  if (regs.dx > 1) {
    regs.ax = static_cast<uint16_t>(kTimeout << 8 | regs.al());
    return;
  }
  const uint16_t base = regs.dx == 0 ? 0x3F8 : 0x2F8;
  const uint16_t lsr = base + 5;
  switch (regs.ah()) {
    case 0: {
      // The top three bits of AL pick the rate: 0xE3 >> 5 is 7, so divisor 12 and 9600 baud.
      const uint16_t divisor = kDivisors[regs.al() >> 5];
      // Bit 7 of line control turns the first two ports into the divisor latch. The later write of
      // AL & 0x1F clears it again, and must come before base + 1 can serve as interrupt enable.
      outportb(base + 3, 0x80);
      outportb(base, static_cast<uint8_t>(divisor & 0xFF));
      outportb(base + 1, static_cast<uint8_t>(divisor >> 8));
      outportb(base + 3, regs.al() & 0x1F);
      outportb(base + 1, 0x00);
      regs.ax = static_cast<uint16_t>(inportb(lsr) << 8 | inportb(base + 6));
      break;
    }
    case 1: {
      while ((inportb(lsr) & 0x20) == 0) {
      }
      outportb(base, regs.al());
      // Bit 7 of AH means timeout, so it is cleared after a byte that was sent.
      regs.ax = static_cast<uint16_t>((inportb(lsr) & 0x7F) << 8 | regs.al());
      break;
    }
    case 2: {
      const uint8_t status = inportb(lsr);
      // Receiving does not wait: without a byte ready it returns the timeout bit and AL 0. With
      // one, AH keeps just the error bits, so 0x61 gives AH 0.
      if ((status & 0x01) != 0) {
        const uint8_t byte = inportb(base);
        regs.ax = static_cast<uint16_t>((status & 0x1E) << 8 | byte);
      } else {
        regs.ax = static_cast<uint16_t>((kTimeout | (status & 0x1E)) << 8);
      }
      break;
    }
    case 3:
      regs.ax = static_cast<uint16_t>(inportb(lsr) << 8 | inportb(base + 6));
      break;
    default:
      break;
  }
}

}  // namespace pc
