// SPDX-License-Identifier: GPL-2.0-or-later
// Any sequence of register reads, writes and time steps on the UART model: no crash, the line
// status stays consistent, and time never runs backwards in what it reports.
#include <cstdint>
#include <cstdlib>

#include "platform/hardware/uart.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// Records what reaches the far end, answering each byte with itself.
class EchoLine : public SerialLine {
 public:
  explicit EchoLine(Uart& uart) : uart_(uart) {}
  std::string Description() const override { return "echo"; }
  bool WantsCharacterSent() const override { return true; }
  void CharacterSent(uint8_t byte, Nanos when) override {
    if (when < last_) std::abort();
    last_ = when;
    uart_.QueueReceived(byte, when);
  }

 private:
  Uart& uart_;
  Nanos last_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Uart uart;
  EchoLine line(uart);
  uart.SetLine(&line);
  Nanos now = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const int offset = data[i] & 7;
    switch (data[i] >> 6) {
      case 0:
        uart.Write(offset, data[i + 1], now);
        break;
      case 1: {
        const uint8_t value = uart.Read(offset, now);
        if (offset == 5 && (value & 0x40) && !(value & 0x20)) std::abort();
        break;
      }
      default:
        now += int64_t{data[i + 1]} * 100000;
        uart.CatchUp(now);
        break;
    }
    if (uart.NextEvent() < now && uart.NextEvent() != kNever) {
      uart.CatchUp(now);
      if (uart.NextEvent() < now) std::abort();
    }
  }
  return 0;
}
