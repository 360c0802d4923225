// SPDX-License-Identifier: GPL-2.0-or-later
// Any text as a --keys script: parsed or refused with a reason, never a crash; an accepted
// script can be read to its end. The UTF-8 decoder under it accepts only the shortest form of
// a Unicode scalar value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/bios/keyboard.h"
#include "platform/crt.h"
#include "platform/dos/cp437.h"
#include "platform/machine_state.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// The one UTF-8 form of `code_point`.
std::string Encode(unsigned code_point) {
  std::string out;
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

void CheckDecoder(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned code_point = 0;
    const size_t length = DecodeUtf8(text, i, code_point);
    if (length == 0) continue;
    const bool scalar = code_point <= 0x10FFFF && (code_point < 0xD800 || code_point > 0xDFFF);
    if (!scalar || text.compare(i, length, Encode(code_point)) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckDecoder(text);
  ScopedMachine machine;
  std::string error;
  KeyScript script;
  if (!ParseKeyScript(text, script, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  // A <wait> would only make the walk slow.
  for (const KeyScriptItem& item : script) {
    if (item.kind == KeyScriptItem::Kind::kWait) return 0;
  }
  InstallKeyScript(std::move(script));
  SetEscapeWhenScriptEnds(true);
  // Every script item yields at most two key bytes; the quit at the end stops the walk.
  for (size_t i = 0; i <= 2 * size + 2; ++i) {
    KeyPressed();
    if (ReadKey() == 27 && QuitRequested()) return 0;
  }
  std::abort();  // the script never ran out
}
