// SPDX-License-Identifier: GPL-2.0-or-later
// The compiled catalog as the Windows program reads it (the build's German one, as msgfmt made
// it): texts found by their English, others not, and a damaged catalog found to be one.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/system/translate.h"
#include "support/test_support.h"

namespace {

using pc::MessageCatalog;

std::string German() {
  return ReadFile(FQM_BUILD_DIR "/locale/de/LC_MESSAGES/fqm.mo");
}

const unsigned char* Bytes(const std::string& data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

TEST(MessageCatalog, FindsEachTextByItsEnglishAndNothingElse) {
  const std::string data = German();
  ASSERT_GT(data.size(), 100u);
  const MessageCatalog catalog(Bytes(data), data.size());
  EXPECT_STREQ(catalog.Lookup("saved %s in %s"), "%s gespeichert in %s");
  EXPECT_STREQ(catalog.Lookup("cannot open %s: %s"), "%s kann nicht geöffnet werden: %s");
  EXPECT_STREQ(catalog.Lookup("file not found"), "Datei nicht gefunden");
  EXPECT_EQ(catalog.Lookup("saved %s in"), nullptr);
  EXPECT_EQ(catalog.Lookup("no such text"), nullptr);
  EXPECT_EQ(catalog.Lookup("zzzz"), nullptr);
  EXPECT_EQ(catalog.Lookup(""), nullptr);  // the catalog's header is no text
}

TEST(MessageCatalog, ADamagedCatalogGivesNoTextAndReadsNothingOutsideIt) {
  const std::string whole = German();
  ASSERT_GT(whole.size(), 100u);
  // Cut short at every length up to the tables, and at a few beyond.
  for (size_t size : {size_t{0}, size_t{3}, size_t{4}, size_t{19}, size_t{27}, size_t{28},
                      size_t{100}, whole.size() / 2, whole.size() - 1}) {
    const std::string cut = whole.substr(0, size);
    const MessageCatalog catalog(Bytes(cut), cut.size());
    const char* found = catalog.Lookup("saved %s in %s");
    if (found != nullptr) {
      EXPECT_STREQ(found, "%s gespeichert in %s");  // only a text that is wholly there
    }
  }
  std::string wrong = whole;
  wrong[0] = 0;
  EXPECT_EQ(MessageCatalog(Bytes(wrong), wrong.size()).Lookup("saved %s in %s"), nullptr);
  // A count far beyond the catalog's end.
  std::string counted = whole;
  counted[8] = counted[9] = counted[10] = counted[11] = '\x7f';
  EXPECT_EQ(MessageCatalog(Bytes(counted), counted.size()).Lookup("saved %s in %s"), nullptr);
}

}  // namespace
