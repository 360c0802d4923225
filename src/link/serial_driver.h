// SPDX-License-Identifier: GPL-2.0-or-later
// Interrupt-driven driver for an 8250 UART on COM1 or COM2: receive ring, polled send,
// timer tick count, and the BIOS send service while installed.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/interrupts.h"

struct PortDescriptor {
  uint16_t BaseAddress;      // 8 below the UART's first register
  uint16_t InterruptVector;  // low byte used
  uint16_t PicMask;          // bit in the 8259 mask register
  char DeviceName[5];        // "COM1" / "COM2"
};

constexpr uint16_t ReceiveBufferSize = 5000;

extern uint8_t* ReceiveBuffer;
extern std::atomic<uint16_t> ReceiveHead;
extern std::atomic<uint16_t> ReceiveTail;
extern std::atomic<uint16_t> TickCount;
extern PortDescriptor CurrentPort;

void InstallSerialDriver();
void OpenPort(uint8_t port, int32_t baud, uint8_t data_bits, uint8_t stop_bits, uint8_t parity);
// Waits, without a time limit, until the UART can take a byte (LSR bit 5); SendByte hands it
// over then.
void AwaitTransmitter();
void SendByte(uint8_t value);
void ResetReceiveBuffer();
void ClosePort();

void ReceiveHandler(Registers& regs);
void TickHandler(Registers& regs);
void SerialServiceHandler(Registers& regs);
