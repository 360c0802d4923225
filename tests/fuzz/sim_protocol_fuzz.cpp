// SPDX-License-Identifier: GPL-2.0-or-later
// Any byte stream through the simulated tester's request decoder: no crash, every request it
// finds stands in the stream as four bytes and 0xAA, and each gets at most two answer bytes.
#include <cstdint>
#include <cstdlib>

#include "sim/tester.h"

// The stand-in's own parts, which this reaches inside.
namespace {
using namespace pc;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrameDecoder decoder;
  SimTester tester(TesterVariant(), size > 0 ? 1e6 + data[0] * 1e6 : 100e6);
  for (size_t i = 0; i < size; ++i) {
    uint32_t word = 0;
    if (decoder.Feed(data[i], word)) {
      if (i < 4 || data[i] != 0xAA) std::abort();
      const uint32_t framed = uint32_t{data[i - 4]} | uint32_t{data[i - 3]} << 8 |
                              uint32_t{data[i - 2]} << 16 | uint32_t{data[i - 1]} << 24;
      if (word != framed) std::abort();
    }
    if (tester.Receive(data[i]).count > 2) std::abort();
  }
  if (DecodeRequests(data, size).size() > size / 5) std::abort();
  return 0;
}
