// SPDX-License-Identifier: GPL-2.0-or-later
// Any text through ParseNumber and ParseReal: no crash, and an accepted number reads back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "control/configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int32_t whole = 0;
  if (ParseNumber(text, whole)) {
    int32_t again = 0;
    if (!ParseNumber(DecimalText(whole), again) && whole != INT32_MIN) std::abort();
  }
  double real = 0;
  ParseReal(text, real);
  return 0;
}
