// SPDX-License-Identifier: GPL-2.0-or-later
// In-process lines: the simulated tester and test responders.
#include "platform/host/lines/sim_line.h"

namespace pc {

void InProcessLine::CharacterWritten(uint8_t byte, Nanos, Nanos leaves) {
  uint32_t word = 0;
  if (!decoder_.Feed(byte, word) || sink_ == nullptr) return;
  const LineAnswer answer = answerer_(word);
  // The answer needs its own character time on the line; later bytes queue behind it.
  const Nanos arrival = leaves + answer.delay + sink_->CharacterTime();
  for (uint8_t b : answer.bytes) sink_->ReceivedAt(b, arrival);
}

std::unique_ptr<SerialLine> MakeSimLine(const TesterVariant& variant,
                                        const std::string& description) {
  auto tester = std::make_shared<SimTester>(variant);
  return std::make_unique<InProcessLine>(description, [tester](uint32_t word) {
    const TesterAnswer reply = tester->Measure(word);
    LineAnswer answer;
    answer.bytes.assign(reply.bytes, reply.bytes + reply.count);
    answer.delay = reply.delay_ns;
    return answer;
  });
}

}  // namespace pc
