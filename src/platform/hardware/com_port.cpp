// SPDX-License-Identifier: GPL-2.0-or-later
// A serial port of the board and the sink its line hands bytes to.
#include "platform/hardware/com_port.h"

namespace pc {

namespace {

// Joins a UART to the host line wired to it. Register writes pass to the UART, while a copy of the
// modem control value decides when the port opens and whether bytes from Received are let in. The
// line answers through a sink that refers back to this port.
constexpr int kModemControl = 4;
constexpr uint8_t kDtr = 0x01, kOut2 = 0x08;

}  // namespace

class ComPort::Sink : public LineSink {
 public:
  explicit Sink(ComPort& port) : port_(port) {}
  void Received(const uint8_t* bytes, size_t count) override { port_.HostDelivered(bytes, count); }
  void ReceivedAt(uint8_t byte, Nanos arrival) override {
    port_.uart_.QueueReceived(byte, arrival);
  }
  Nanos CharacterTime() const override { return port_.uart_.CharacterTime(); }

 private:
  ComPort& port_;
};

bool ComPort::Decodes(uint16_t port, int& offset) const {
  if (port < base_ || port > base_ + 7) return false;
  offset = port - base_;
  return true;
}

bool ComPort::Opens(int offset, uint8_t value) const {
  constexpr uint8_t kOpen = kDtr | kOut2;
  // True on the write that completes the pair: 0x09 over 0x01 opens the port, a second 0x09 does
  // not.
  return offset == kModemControl && (value & kOpen) == kOpen && (mcr_ & kOpen) != kOpen;
}

void ComPort::Write(int offset, uint8_t value, Nanos now) {
  uart_.Write(offset, value, now);
  if (offset != kModemControl) return;
  // Tested against the old value before it is replaced, so the line discards when DTR rises, not
  // on every write that keeps it on.
  if ((value & kDtr) != 0 && (mcr_ & kDtr) == 0 && wiring_.line) wiring_.line->Discard();
  mcr_ = value;
}

void ComPort::HostDelivered(const uint8_t* bytes, size_t count) {
  if ((mcr_ & kDtr) == 0) return;
  for (size_t i = 0; i < count; ++i) uart_.HandOver(bytes[i], handed_);
}

bool ComPort::ReadLine(Nanos handed) {
  if (!wiring_.line) return false;
  // Set before ReadReady, so that bytes the line passes to Received during that call are handed
  // over with this time.
  handed_ = handed;
  return wiring_.line->ReadReady();
}

ComPort::Wiring ComPort::Attach(std::unique_ptr<SerialLine> line) {
  Wiring old = std::move(wiring_);
  wiring_.line = std::move(line);
  SerialLine* attached = wiring_.line.get();
  uart_.SetLine(attached);
  if (attached != nullptr) {
    wiring_.sink = std::make_unique<Sink>(*this);
    attached->Connect(wiring_.sink.get());
  }
  return old;
}

std::string ComPort::Describe() const {
  return wiring_.line ? wiring_.line->Description() : std::string("nothing");
}

}  // namespace pc
