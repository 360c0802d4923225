// SPDX-License-Identifier: GPL-2.0-or-later
// The serial port driver: programs the UART, receives by interrupt into the ring, sends by
// polling, counts timer ticks and serves the BIOS send request on the open port.
#include "serial_driver.h"

#include <new>

#include "platform/dos.h"
#include "platform/ports.h"

uint8_t* ReceiveBuffer = nullptr;
std::atomic<uint16_t> ReceiveHead{0};
std::atomic<uint16_t> ReceiveTail{0};
std::atomic<uint16_t> TickCount{0};
PortDescriptor CurrentPort{};

namespace {

const PortDescriptor Com1Descriptor = {0x3F0, 0x0C, 0x10, "COM1"};
const PortDescriptor Com2Descriptor = {0x2F0, 0x0B, 0x08, "COM2"};

enum RegisterName { THR, RBR, DLL, IER, IIR, LCR, MCR, LSR, MSR };
constexpr uint8_t RegisterOffsets[9] = {8, 8, 8, 9, 10, 11, 12, 13, 14};

constexpr uint16_t PicCommandPort = 0x20;
constexpr uint16_t PicMaskPort = 0x21;
constexpr uint8_t EndOfInterrupt = 0x20;
constexpr uint8_t SerialServiceVector = 0x14;
constexpr uint8_t TimerTickVector = 0x1C;
constexpr uint8_t TransmitterEmpty = 0x20;
constexpr int HeapOverflow = 203;

// Read by the handlers, written by the main line: each a single access.
std::atomic<InterruptHandler> SavedIrqVector{nullptr};
std::atomic<InterruptHandler> SavedSerialVector{nullptr};
std::atomic<InterruptHandler> SavedTickVector{nullptr};

TextFile PortChannel;

uint16_t RegisterAddress(RegisterName name) {
  return static_cast<uint16_t>(CurrentPort.BaseAddress + RegisterOffsets[name]);
}

uint8_t IrqVector() {
  return static_cast<uint8_t>(CurrentPort.InterruptVector & 0xFF);
}

uint16_t NextIndex(uint16_t index) {
  return index == ReceiveBufferSize - 1 ? 0 : static_cast<uint16_t>(index + 1);
}

}  // namespace

void InstallSerialDriver() {
  // The ring is allocated once for the whole run; a second installation reuses it.
  if (ReceiveBuffer == nullptr) {
    ReceiveBuffer = new (std::nothrow) uint8_t[ReceiveBufferSize]();
    if (ReceiveBuffer == nullptr) RunError(HeapOverflow, "no memory for the receive buffer");
  }
  ReceiveHead = 0;
  ReceiveTail = 0;
  SavedIrqVector = nullptr;
  // Installed a second time without ClosePort, the vectors already hold our handlers: the
  // saved ones stay, so that a handler never chains to itself.
  if (GetIntVec(SerialServiceVector) != SerialServiceHandler) {
    SavedSerialVector = GetIntVec(SerialServiceVector);
  }
  SetIntVec(SerialServiceVector, SerialServiceHandler);
  if (GetIntVec(TimerTickVector) != TickHandler) SavedTickVector = GetIntVec(TimerTickVector);
  SetIntVec(TimerTickVector, TickHandler);
}

void OpenPort(uint8_t port, int32_t baud, uint8_t data_bits, uint8_t stop_bits, uint8_t parity) {
  if (SavedIrqVector.load() != nullptr) {
    SetIntVec(IrqVector(), SavedIrqVector);
    CloseFile(PortChannel);
  }
  CurrentPort = port == 1 ? Com1Descriptor : Com2Descriptor;

  // Rates outside 2 to 115200 baud are held at the nearest end (no division by zero, and the
  // divisor always fits its 16 bits).
  const int32_t rate = baud < 2 ? 2 : baud > 115200 ? 115200 : baud;
  const uint16_t divisor = static_cast<uint16_t>(115200 / rate);
  uint8_t line_setting = 0x00;  // no parity; also for parity values other than 1 and 2
  if (parity == 1) line_setting = 0x18;
  if (parity == 2) line_setting = 0x08;
  line_setting |= stop_bits == 1 ? 0x00 : 0x04;
  line_setting |= data_bits == 8 ? 0x03 : 0x02;

  outportb(RegisterAddress(LCR), 0x80);
  outportb(RegisterAddress(DLL), static_cast<uint8_t>(divisor & 0xFF));
  outportb(RegisterAddress(IER), static_cast<uint8_t>(divisor >> 8));
  outportb(RegisterAddress(LCR), 0x00);
  outportb(RegisterAddress(LCR), line_setting);

  SavedIrqVector = GetIntVec(IrqVector());
  SetIntVec(IrqVector(), ReceiveHandler);

  Disable();
  if ((inportb(PicMaskPort) & CurrentPort.PicMask) != 0) {
    outportb(PicMaskPort, static_cast<uint8_t>(inportb(PicMaskPort) ^ CurrentPort.PicMask));
  }
  outportb(RegisterAddress(IER), 0x01);
  inportb(RegisterAddress(RBR));
  outportb(RegisterAddress(MCR), 0x09);
  Enable();

  CreateForWriting(PortChannel, CurrentPort.DeviceName);
}

void AwaitTransmitter() {
  while ((inportb(RegisterAddress(LSR)) & TransmitterEmpty) == 0) {
  }
}

void SendByte(uint8_t value) {
  AwaitTransmitter();
  outportb(RegisterAddress(THR), value);
}

void ResetReceiveBuffer() {
  ReceiveTail = 0;
  ReceiveHead = 0;
}

void ClosePort() {
  // Without an OpenPort there is no port to take down, only the two BIOS vectors.
  const bool port_open = SavedIrqVector.load() != nullptr;
  if (port_open) {
    Disable();
    outportb(PicMaskPort, static_cast<uint8_t>(inportb(PicMaskPort) | CurrentPort.PicMask));
    outportb(RegisterAddress(IER), 0x00);
    inportb(RegisterAddress(RBR));
    outportb(RegisterAddress(MCR), 0x00);
    Enable();
  }
  SetIntVec(SerialServiceVector, SavedSerialVector);
  SetIntVec(TimerTickVector, SavedTickVector);
  if (port_open) {
    SetIntVec(IrqVector(), SavedIrqVector);
    CloseFile(PortChannel);
  }
}

void ReceiveHandler(Registers&) {
  Disable();
  const uint16_t head = ReceiveHead;
  ReceiveBuffer[head] = inportb(RegisterAddress(RBR));
  // On the PC the main line cannot run inside a handler; here it can, so a ResetReceiveBuffer
  // between the read and the store above would be undone by a plain store. Advancing only from
  // the value read drops the byte instead, as a reset just after it would have.
  uint16_t expected = head;
  ReceiveHead.compare_exchange_strong(expected, NextIndex(head));
  outportb(PicCommandPort, EndOfInterrupt);
}

void TickHandler(Registers& regs) {
  Registers chained = regs;
  ChainInterrupt(SavedTickVector, chained);
  TickCount.fetch_add(1);
}

void SerialServiceHandler(Registers& regs) {
  // Until a port is open there is none to send on: the BIOS serves the request.
  if (regs.ah() == 1 && SavedIrqVector.load() != nullptr) {
    Disable();
    while ((inportb(RegisterAddress(LSR)) & TransmitterEmpty) == 0) {
    }
    outportb(RegisterAddress(THR), regs.al());
    Enable();
    return;
  }
  Registers chained = regs;
  ChainInterrupt(SavedSerialVector, chained);
  regs.ax = chained.ax;
}
