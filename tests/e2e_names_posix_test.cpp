// SPDX-License-Identifier: GPL-2.0-or-later
// The user's letters and locale: a configuration name with an umlaut names the host's file in
// UTF-8 and the screen's in code page 437, and a German locale changes no number in the files.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/graph.h"
#include "support/end_to_end.h"
#include "support/frame_probe.h"

namespace {

class UsersLetters : public EndToEnd {};

TEST_F(UsersLetters, NameWithAnUmlautIsTheHostsFileAndOneGlyphOnTheScreen) {
  const RunResult run = Fqm({"Messger\xC3\xA4t", "--keys", "<shot s.png>I"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Only the saved trace is said, with its folder.
  EXPECT_EQ(run.err,
            "fqm: saved fqm1.dat in " + std::filesystem::canonical(dir_.path()).string() + "\n");
  EXPECT_EQ(File("Messger\xC3\xA4t.cfg"), kDefaultRewritten);
  EXPECT_TRUE(Exists("fqm1.dat"));
  const std::vector<uint8_t> shot = PaletteIndices(ReadPng(dir_.File("s.png")));
  ASSERT_FALSE(shot.empty());
  EXPECT_TRUE(ShowsText(shot, 370, 20, "Messger\x84t.cfg", kDefaultFont, 15));
  // Only the host's file: none named in code page 437 bytes.
  EXPECT_FALSE(Exists("Messger\x84t.cfg"));
}

TEST_F(UsersLetters, NameWithoutACodePage437FormKeepsTheHostsFileAndSaysSo) {
  WriteFile(dir_.File("\xE6\x97\xA5\xE6\x9C\xAC.cfg"),
            "Startfrequenz=12000000\r\nEndfrequenz  =35000000\r\nSchrittweite =10000\r\n"
            "Taktfrequenz =100000000\r\nComport      =2\r\nKorrfaktor1  =50\r\n"
            "Korrfaktor2  =2.5\r\nDelay        =1\r\n");
  const RunResult run = Fqm({"\xE6\x97\xA5\xE6\x9C\xAC", "--keys", "<shot s.png>q"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("\"\xE6\x97\xA5\xE6\x9C\xAC\" has characters that code page 437 lacks"),
            std::string::npos)
      << run.err;
  // The file the user named was read and rewritten; the screen shows a replacement.
  EXPECT_EQ(Setting("Startfrequenz", "\xE6\x97\xA5\xE6\x9C\xAC.cfg"), "12000000");
  EXPECT_EQ(Setting("Korrfaktor2", "\xE6\x97\xA5\xE6\x9C\xAC.cfg"), "2.50");
  EXPECT_FALSE(Exists("??.cfg"));
  const std::vector<uint8_t> shot = PaletteIndices(ReadPng(dir_.File("s.png")));
  ASSERT_FALSE(shot.empty());
  EXPECT_TRUE(ShowsText(shot, 370, 20, "??.cfg", kDefaultFont, 15));
}

// A locale with a decimal comma, made here from the locale sources when the machine has
// them (or already installed); "" when there is none.
std::string GermanLocale(const TempDir& dir, std::vector<std::string>& env) {
  const std::string localedef = FindProgram("localedef");
  if (!localedef.empty() && std::filesystem::exists("/usr/share/i18n/locales/de_DE")) {
    const std::string folder = dir.File("locales");
    std::filesystem::create_directories(folder);
    RunOptions options;
    options.timeout_seconds = 120;
    RunProgram(localedef, {"-i", "de_DE", "-f", "UTF-8", folder + "/de_DE.UTF-8"}, options);
    if (std::filesystem::exists(folder + "/de_DE.UTF-8/LC_NUMERIC")) {
      env.push_back("LOCPATH=" + folder);
      return "de_DE.UTF-8";
    }
  }
  const std::string installed = RunProgram(FindProgram("locale"), {"-a"}).out;
  if (installed.find("de_DE.utf8\n") != std::string::npos) return "de_DE.utf8";
  return "";
}

TEST_F(UsersLetters, GermanLocaleChangesNoNumberInTheFiles) {
  TempDir locales;
  std::vector<std::string> german_env;
  const std::string german = GermanLocale(locales, german_env);
  if (german.empty()) GTEST_SKIP() << "no German locale (the locales package is missing)";
  const char kSettings[] =
      "Startfrequenz=10000000\r\nEndfrequenz  =35000000\r\nSchrittweite =10000\r\n"
      "Taktfrequenz =100000000\r\nComport      =2\r\nKorrfaktor1  =47\r\n"
      "Korrfaktor2  =2.75\r\nDelay        =1\r\n";
  std::string written[2][2];  // settings and trace, in the C and in the German locale
  for (int run_in = 0; run_in < 2; ++run_in) {
    TempDir dir;
    WriteFile(dir.File("fqm.cfg"), kSettings);
    RunOptions options;
    options.cwd = dir.path();
    options.unset_env = {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LOCPATH"};
    if (run_in == 1) {
      options.env = german_env;
      options.env.push_back("LC_ALL=" + german);
    } else {
      options.env = {"LC_ALL=C"};
    }
    const RunResult run = Fqm({"--keys", "SPI"}, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    written[run_in][0] = ReadFile(dir.File("fqm.cfg"));
    written[run_in][1] = ReadFile(dir.File("fqm1.dat"));
  }
  EXPECT_NE(written[0][0].find("Korrfaktor2  =2.75\r\n"), std::string::npos) << written[0][0];
  EXPECT_EQ(written[1][0], written[0][0]);
  EXPECT_FALSE(written[0][1].empty());
  EXPECT_EQ(written[1][1], written[0][1]);
}

}  // namespace
