// SPDX-License-Identifier: GPL-2.0-or-later
// One serial port of the board: its 8250 at its I/O addresses and interrupt line, what it is
// wired to, and the sink through which that line hands over what the far end sent. Plain
// state: the board locks around it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/hardware/serial_line.h"
#include "platform/hardware/uart.h"

namespace pc {

// Where bytes that a line's own thread hands over go: the board locks, checks that `line` is
// still wired to port `index` and queues them.
class LineReceiver {
 public:
  virtual void LineReceived(int index, const SerialLine* line, const uint8_t* bytes,
                            size_t count) = 0;

 protected:
  ~LineReceiver() = default;
};

class ComPort {
 public:
  // COM1 (index 0) at 0x3F8 on IRQ 4, COM2 (index 1) at 0x2F8 on IRQ 3.
  ComPort(LineReceiver& receiver, int index)
      : receiver_(&receiver),
        index_(index),
        base_(index == 0 ? 0x3F8 : 0x2F8),
        irq_(index == 0 ? 4 : 3) {}

  Uart& uart() { return uart_; }
  const Uart& uart() const { return uart_; }
  int irq() const { return irq_; }
  // Whether `port` is one of this port's registers; `offset` is then its number 0-7.
  bool Decodes(uint16_t port, int& offset) const;

  // What a port was wired to: shut the line down without the lock, then let both go.
  struct Wiring {
    std::unique_ptr<SerialLine> line;
    std::unique_ptr<LineSink> sink;
  };
  // Wires the port to `line` (nullptr: nothing) and returns what it was wired to.
  Wiring Attach(std::unique_ptr<SerialLine> line);
  bool Wired(const SerialLine* line) const { return wiring_.line.get() == line; }
  std::string Describe() const;

 private:
  LineReceiver* receiver_;
  int index_;
  uint16_t base_;
  int irq_;
  Uart uart_;
  Wiring wiring_;
};

}  // namespace pc
