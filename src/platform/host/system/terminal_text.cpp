// SPDX-License-Identifier: GPL-2.0-or-later
// Outside text made safe to print to a terminal.
#include "platform/host/system/terminal_text.h"

#include <cstdio>

namespace pc {

namespace {

// The length of the UTF-8 sequence at `i` and its code point; 0 where the bytes are no UTF-8
// (a stray continuation byte, an overlong form, a surrogate, a cut sequence).
size_t Utf8At(const std::string& text, size_t i, unsigned& code_point) {
  const auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned first = byte(i);
  size_t length = 0;
  unsigned least = 0;
  if (first < 0x80) {
    code_point = first;
    return 1;
  } else if (first >= 0xC2 && first <= 0xDF) {
    length = 2, least = 0x80, code_point = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3, least = 0x800, code_point = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4, least = 0x10000, code_point = first & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code_point = code_point << 6 | (byte(i + k) & 0x3F);
  }
  if (code_point < least || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return 0;
  }
  return length;
}

// Characters a terminal takes as commands, or that turn the order of what follows around.
bool IsControl(unsigned code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) ||
         (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

}  // namespace

std::string TerminalText(const std::string& text, size_t limit) {
  constexpr char kCut[] = "...";
  constexpr size_t kCutLength = sizeof kCut - 1;
  std::string shown;
  size_t cut_at = 0;  // the end of the last whole character that leaves room for kCut
  for (size_t i = 0; i < text.size();) {
    unsigned code_point = 0;
    const size_t length = Utf8At(text, i, code_point);
    if (length == 0 || IsControl(code_point)) {
      char escaped[12];
      std::snprintf(escaped, sizeof escaped,
                    length == 0 || code_point < 0x80 ? "\\x%02X" : "\\u%04X",
                    length == 0 ? static_cast<unsigned char>(text[i]) : code_point);
      shown += escaped;
    } else {
      shown.append(text, i, length);
    }
    i += length == 0 ? 1 : length;
    if (shown.size() + kCutLength <= limit) cut_at = shown.size();
    if (shown.size() > limit) {
      shown.resize(cut_at);
      return shown + kCut;
    }
  }
  return shown;
}

}  // namespace pc
