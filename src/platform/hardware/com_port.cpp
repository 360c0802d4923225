// SPDX-License-Identifier: GPL-2.0-or-later
// A serial port of the board and the sink its line hands bytes to.
#include "platform/hardware/com_port.h"

namespace pc {

namespace {

// Carries bytes from a serial line into its port by two routes. Received passes them to the
// LineReceiver with the port's index and the line's identity, so that bytes from a replaced line
// can be told apart, while ReceivedAt queues a byte in the UART directly, with its arrival time.
class Sink : public LineSink {
 public:
  Sink(LineReceiver& receiver, int index, const SerialLine* line, Uart& uart)
      : receiver_(receiver), index_(index), line_(line), uart_(uart) {}
  void Received(const uint8_t* bytes, size_t count) override {
    receiver_.LineReceived(index_, line_, bytes, count);
  }
  void ReceivedAt(uint8_t byte, Nanos arrival) override { uart_.QueueReceived(byte, arrival); }
  Nanos CharacterTime() const override { return uart_.CharacterTime(); }

 private:
  LineReceiver& receiver_;
  int index_;
  const SerialLine* line_;
  Uart& uart_;
};

}  // namespace

bool ComPort::Decodes(uint16_t port, int& offset) const {
  // Eight ports belong to the UART: with a base of 0x3F8, port 0x3FD gives offset 5.
  if (port < base_ || port > base_ + 7) return false;
  offset = port - base_;
  return true;
}

ComPort::Wiring ComPort::Attach(std::unique_ptr<SerialLine> line) {
  // The old line and its sink leave together, for the caller to shut down.
  Wiring old = std::move(wiring_);
  wiring_.line = std::move(line);
  SerialLine* attached = wiring_.line.get();
  uart_.SetLine(attached);
  if (attached != nullptr) {
    // The sink must exist before Connect, which receives only a raw pointer; wiring_ keeps
    // ownership.
    wiring_.sink = std::make_unique<Sink>(*receiver_, index_, attached, uart_);
    attached->Connect(wiring_.sink.get());
  }
  return old;
}

std::string ComPort::Describe() const {
  return wiring_.line ? wiring_.line->Description() : std::string("nothing");
}

}  // namespace pc
