// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437, the character set of the program's texts and keys.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

char16_t Cp437ToUnicode(uint8_t byte);
// The byte for a Unicode character, or 0 when code page 437 has none.
uint8_t UnicodeToCp437(unsigned code_point);
std::string Cp437ToUtf8(const std::string& text);
// Host text (UTF-8) in code page 437. A character that code page 437 lacks, or a byte that
// starts no valid UTF-8 character, becomes kNoCp437Form, and `lossy` is set.
constexpr char kNoCp437Form = '?';
std::string Utf8ToCp437(const std::string& utf8, bool& lossy);
// The text with each byte that starts no valid UTF-8 character replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);
// Decodes the UTF-8 character that starts at text[i] into `code_point`; returns its length in
// bytes, or 0 when no valid character starts there (a cut or malformed sequence, an overlong
// form, a surrogate, or beyond U+10FFFF).
size_t DecodeUtf8(const std::string& text, size_t i, unsigned& code_point);

}  // namespace pc
