// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437, the character set of the program's texts and keys.
#include "platform/dos/cp437.h"

namespace pc {

namespace {
// Code points of the bytes 0x80..0xFF.
const char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
}  // namespace

char16_t Cp437ToUnicode(uint8_t byte) {
  return byte < 0x80 ? static_cast<char16_t>(byte) : kCp437High[byte - 0x80];
}

uint8_t UnicodeToCp437(unsigned code_point) {
  if (code_point < 0x80) return static_cast<uint8_t>(code_point);
  for (int i = 0; i < 128; ++i) {
    if (kCp437High[i] == code_point) return static_cast<uint8_t>(0x80 + i);
  }
  if (code_point == 0x00B5) return 0xE6;  // micro sign, shown as the Greek mu
  return 0;
}

namespace {
// Code points of the basic plane only: every code page 437 character is one of them.
void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

std::string Cp437ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) AppendUtf8(out, Cp437ToUnicode(c));
  return out;
}

std::string Utf8ToCp437(const std::string& utf8, bool& lossy) {
  lossy = false;
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned code_point = 0;
    const size_t length = DecodeUtf8(utf8, i, code_point);
    const uint8_t byte = length == 0 ? 0 : UnicodeToCp437(code_point);
    if (length == 0 || (byte == 0 && code_point != 0)) {
      out += kNoCp437Form;
      lossy = true;
      i += length == 0 ? 1 : length;
      continue;
    }
    out += static_cast<char>(byte);
    i += length;
  }
  return out;
}

std::string ValidUtf8(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned code_point = 0;
    const size_t length = DecodeUtf8(text, i, code_point);
    if (length == 0) {
      AppendUtf8(out, 0xFFFD);
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

size_t DecodeUtf8(const std::string& text, size_t i, unsigned& code_point) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  // C0 and C1 could only start a two-byte form of an ASCII character; F5 and above lie beyond
  // U+10FFFF.
  if (lead < 0xC2 || lead > 0xF4) return 0;
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  unsigned value = lead & (0x3F >> (length - 1));
  for (size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // Only the shortest form of a character counts (an overlong one could smuggle in "<" or a
  // letter), and surrogates are no characters.
  static constexpr unsigned kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kShortest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  code_point = value;
  return length;
}

}  // namespace pc
