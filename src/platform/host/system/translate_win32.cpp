// SPDX-License-Identifier: GPL-2.0-or-later
// The translated texts on Windows: the user's UI language picks the catalog compiled into the
// program from po/ (German), else the texts stay English.
#include <windows.h>

#include "platform/host/system/translate.h"

// Made at build time from po/de.po (catalog_de.cpp in the build's generated folder).
extern const unsigned char kFqmGermanCatalog[];
extern const size_t kFqmGermanCatalogSize;

namespace pc {

namespace {

const MessageCatalog* chosen = nullptr;

}  // namespace

void StartTranslations() {
  static const MessageCatalog german(kFqmGermanCatalog, kFqmGermanCatalogSize);
  chosen = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN ? &german : nullptr;
}

const char* Tr(const char* english) {
  if (chosen == nullptr || english == nullptr || *english == 0 || EnglishKept()) return english;
  const char* translated = chosen->Lookup(english);
  return translated != nullptr ? translated : english;
}

}  // namespace pc
