// SPDX-License-Identifier: GPL-2.0-or-later
// One serial port of the board: its 8250 at its I/O addresses and interrupt line, what it is
// wired to, and the sink through which that line hands over what the far end sent. The port's
// open is its own event: the program raising OUT2 and DTR in the modem control register. Until
// DTR rises what a host line delivers is dropped, for every kind of line, and at the rise what
// waits on the host's side is dropped too. Plain state: the board locks around it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/hardware/serial_line.h"
#include "platform/hardware/uart.h"

namespace pc {

class ComPort {
 public:
  // COM1 (index 0) at 0x3F8 on IRQ 4, COM2 (index 1) at 0x2F8 on IRQ 3.
  explicit ComPort(int index)
      : index_(index), base_(index == 0 ? 0x3F8 : 0x2F8), irq_(index == 0 ? 4 : 3) {}

  Uart& uart() { return uart_; }
  const Uart& uart() const { return uart_; }
  int index() const { return index_; }
  int irq() const { return irq_; }
  // Whether `port` is one of this port's registers; `offset` is then its number 0-7.
  bool Decodes(uint16_t port, int& offset) const;

  // The program's register access. A write of the modem control register that raises DTR
  // lets the host line's bytes through from then on.
  uint8_t Read(int offset, Nanos now) { return uart_.Read(offset, now); }
  void Write(int offset, uint8_t value, Nanos now);
  // Whether writing `value` at `offset` opens the port: OUT2 and DTR on, not both before.
  bool Opens(int offset, uint8_t value) const;
  // OUT2 on in the modem control register, as the program last wrote it.
  bool Out2() const { return (mcr_ & 0x08) != 0; }

  // What a port was wired to: shut the line down without the lock, then let both go.
  struct Wiring {
    std::unique_ptr<SerialLine> line;
    std::unique_ptr<LineSink> sink;
  };
  // Wires the port to `line` (nullptr: nothing) and returns what it was wired to.
  Wiring Attach(std::unique_ptr<SerialLine> line);
  SerialLine* line() const { return wiring_.line.get(); }
  std::string Describe() const;
  // Takes what the host line has, as delivered at `handed`; true when its description changed.
  bool ReadLine(Nanos handed);
  // Back to power-on (the UART's reset is the board's).
  void Reset() { mcr_ = 0; }

 private:
  class Sink;
  void HostDelivered(const uint8_t* bytes, size_t count);

  int index_;
  uint16_t base_;
  int irq_;
  Uart uart_;
  Wiring wiring_;
  uint8_t mcr_ = 0;   // the modem control register as the program last wrote it
  Nanos handed_ = 0;  // when the bytes being read were delivered
};

}  // namespace pc
