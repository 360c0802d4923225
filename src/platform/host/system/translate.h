// SPDX-License-Identifier: GPL-2.0-or-later
// The stand-in's own texts in the user's language: each is written in English where it stands
// and looked up in the catalog of the text domain "fqm" (po/), which has German. On POSIX hosts
// the C library's gettext does it, honouring LANGUAGE, LC_ALL, LC_MESSAGES and LANG; on Windows
// the user's UI language picks the catalog compiled into the program. The system's own texts
// never pass through here, and nothing here touches how numbers are written.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pc {

// Picks the language and binds the catalog; once, early at start-up (before any text is made).
// Only the message language follows the user: numbers stay the program's own.
void StartTranslations();
// `english` in the user's language: the catalog's text, else `english` itself.
const char* Tr(const char* english);
// The same with each "%s" in the text replaced by the next of `parts`, in order.
std::string Tr(const char* english, std::initializer_list<std::string_view> parts);

// While one lives, Tr on its thread gives the English texts: for lines that other programs read.
class KeepEnglish {
 public:
  KeepEnglish();
  ~KeepEnglish();
  KeepEnglish(const KeepEnglish&) = delete;
  KeepEnglish& operator=(const KeepEnglish&) = delete;
};
// Whether a KeepEnglish lives on this thread.
bool EnglishKept();

// Marks a text for the catalog where it cannot be translated yet (a table made before the
// language is known): Tr translates it where it is used.
constexpr const char* TrMark(const char* english) {
  return english;
}

// A compiled catalog (the .mo form that msgfmt writes), for hosts whose C library has none.
// Lookup returns nullptr for a text it does not have, or for a catalog that is not well formed.
class MessageCatalog {
 public:
  MessageCatalog(const unsigned char* data, size_t size) : data_(data), size_(size) {}
  const char* Lookup(const char* english) const;

 private:
  const unsigned char* data_;
  size_t size_;
};

}  // namespace pc
