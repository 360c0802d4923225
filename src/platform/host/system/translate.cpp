// SPDX-License-Identifier: GPL-2.0-or-later
// What both hosts share of the translated texts: filling in the parts, and reading a compiled
// catalog.
#include "platform/host/system/translate.h"

#include <cstdint>
#include <cstring>

namespace pc {

namespace {

thread_local int english_kept = 0;

}  // namespace

KeepEnglish::KeepEnglish() {
  ++english_kept;
}

KeepEnglish::~KeepEnglish() {
  --english_kept;
}

bool EnglishKept() {
  return english_kept > 0;
}

std::string Tr(const char* english, std::initializer_list<std::string_view> parts) {
  const std::string_view text = Tr(english);
  std::string filled;
  filled.reserve(text.size() + 32);
  auto part = parts.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      if (part != parts.end()) filled += *part++;
      ++i;
    } else {
      filled += text[i];
    }
  }
  return filled;
}

namespace {

// A 32-bit word of the catalog at `offset`, in the byte order its magic number says.
bool Word(const unsigned char* data, size_t size, uint64_t offset, bool swapped, uint32_t& word) {
  if (offset > size || size - offset < 4) return false;
  const unsigned char* b = data + offset;
  word = swapped ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
                 : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
  return true;
}

// The string that the table entry at `entry` describes (length, then offset), nullptr when it
// does not lie inside the catalog with its terminating zero.
const char* Entry(const unsigned char* data, size_t size, uint64_t entry, bool swapped) {
  uint32_t length = 0;
  uint32_t offset = 0;
  if (!Word(data, size, entry, swapped, length) || !Word(data, size, entry + 4, swapped, offset)) {
    return nullptr;
  }
  if (offset > size || size - offset <= length || data[size_t{offset} + length] != 0)
    return nullptr;
  return reinterpret_cast<const char*>(data + offset);
}

}  // namespace

const char* MessageCatalog::Lookup(const char* english) const {
  uint32_t magic = 0;
  // The empty text's entry is the catalog's header, not a translation.
  if (english == nullptr || *english == 0 || data_ == nullptr ||
      !Word(data_, size_, 0, false, magic))
    return nullptr;
  const bool swapped = magic == 0xde120495u;
  if (!swapped && magic != 0x950412deu) return nullptr;
  uint32_t count = 0;
  uint32_t originals = 0;
  uint32_t translations = 0;
  if (!Word(data_, size_, 8, swapped, count) || !Word(data_, size_, 12, swapped, originals) ||
      !Word(data_, size_, 16, swapped, translations)) {
    return nullptr;
  }
  // msgfmt sorts the originals by their bytes: a binary search.
  uint32_t low = 0;
  uint32_t high = count;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const char* original = Entry(data_, size_, originals + uint64_t{middle} * 8, swapped);
    if (original == nullptr) return nullptr;
    const int order = std::strcmp(english, original);
    if (order == 0) {
      const char* translated = Entry(data_, size_, translations + uint64_t{middle} * 8, swapped);
      return translated != nullptr && *translated != 0 ? translated : nullptr;
    }
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

}  // namespace pc
