// SPDX-License-Identifier: GPL-2.0-or-later
// Lines that end inside the process: the simulated tester, or a test's own responder. Each
// complete request (four tuning-word bytes and 0xAA) is answered; the answer's bytes arrive one
// character time apart, the first one character time after the request left the UART. The
// answer is scheduled as the request's last byte is handed to the UART, which knows when it
// will have left: the machine wakes only for the answer, not at every character's end.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hardware/serial_line.h"
#include "sim/tester.h"

namespace pc {

struct LineAnswer {
  std::vector<uint8_t> bytes;  // empty: silence
  Nanos delay = 0;             // before the first byte sets out
};

// Called with the machine locked, on whichever thread moves the UART on.
using RequestAnswerer = std::function<LineAnswer(uint32_t tuning_word)>;

class InProcessLine : public SerialLine {
 public:
  InProcessLine(std::string description, RequestAnswerer answerer)
      : description_(std::move(description)), answerer_(std::move(answerer)) {}
  std::string Description() const override { return description_; }
  void CharacterWritten(uint8_t byte, Nanos when, Nanos leaves) override;

 private:
  std::string description_;
  RequestAnswerer answerer_;
  FrameDecoder decoder_;
};

// The simulated tester as a line ("sim", "sim:double", ...).
std::unique_ptr<SerialLine> MakeSimLine(const TesterVariant& variant,
                                        const std::string& description);

}  // namespace pc
