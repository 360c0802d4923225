// SPDX-License-Identifier: GPL-2.0-or-later
// Any text as a --keys script: parsed or refused with a reason, never a crash; an accepted
// script can be read to its end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/bios/keyboard.h"
#include "platform/crt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ResetKeyboard();
  std::string error;
  if (!SetKeyScript(text, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  SetEscapeWhenScriptEnds(true);
  // Every script item yields at most two key bytes; the Escape at the end stops the walk.
  for (size_t i = 0; i <= 2 * size + 2; ++i) {
    KeyPressed();
    if (ReadKey() == 27 && !KeyPressed()) break;
  }
  return 0;
}
