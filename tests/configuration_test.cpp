// SPDX-License-Identifier: GPL-2.0-or-later

#include "control/configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>

#include "control/settings.h"
#include "platform/dos.h"
#include "platform/machine_state.h"
#include "support/test_support.h"

namespace {

// Leading spaces are skipped but a leading tab is not, and nothing may follow the digits. Decimal
// input has a symmetric range, so -2147483648 is refused although an int32_t could hold it. Hex
// after "$" may fill all 32 bits instead: $FFFFFFFF reads as -1, and leading zeros do not count
// towards the width.
TEST(ParseNumber, Rules) {
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},
      {"10000000", true, 10000000},
      {"+5", true, 5},
      {"-5", true, -5},
      {"   42", true, 42},
      {"\t42", false, 0},
      {"42 ", false, 0},
      {"42\t", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"+", false, 0},
      {"- 5", false, 0},
      {"2147483647", true, 2147483647},
      {"-2147483647", true, -2147483647},
      {"2147483648", false, 0},
      {"-2147483648", false, 0},
      {"99999999999999999999999", false, 0},
      {"$989680", true, 10000000},
      {"$1F", true, 31},
      {"$1f", true, 31},
      {"$FFFFFFFF", true, -1},
      {"$0000000000FF", true, 255},
      {"$100000000", false, 0},
      {"-$10", true, -16},
      {"$", false, 0},
      {"$G", false, 0},
      {"10.000.000", false, 0},
      {"1e3", false, 0},
  };
  for (const auto& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(ParseNumber(c.text, value), c.ok) << '"' << c.text << '"';
    // A refused text has its value left unchecked, so the table's 0 in those rows is only a
    // filler.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// The exponent's size is limited to 63 either way: 1e63 passes, 1e64 and 1e-64 do not. It also
// takes the hex form of ParseNumber, so "1e$A" is 1 times 10 to the 10th.
TEST(ParseReal, Rules) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"2.5", true, 2.5},   {" 2.5", true, 2.5}, {"+2.5", true, 2.5},  {"-0.25", true, -0.25},
      {"3", true, 3},       {".5", true, 0.5},   {"5.", true, 5},      {".", false, 0},
      {"", false, 0},       {"2,5", false, 0},   {"2.5 ", false, 0},   {"1e2", true, 100},
      {"1E-2", true, 0.01}, {"1e+2", true, 100}, {"1e63", true, 1e63}, {"1e64", false, 0},
      {"1e-64", false, 0},  {"1e", false, 0},    {"1e 2", false, 0},   {"e2", false, 0},
      {"1e$A", true, 1e10}, {"2.5.1", false, 0},
  };
  for (const auto& c : cases) {
    double value = 0;
    EXPECT_EQ(ParseReal(c.text, value), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}

// The defaults as SaveConfiguration writes them. They differ from the file made for a missing
// configuration in one place: Korrfaktor2 is 2.50 here and 2.5 there.
const char kDefaultRewritten[] =
    "Startfrequenz=10000000\r\nEndfrequenz  =35000000\r\nSchrittweite =10000\r\n"
    "Taktfrequenz =100000000\r\nComport      =2\r\nKorrfaktor1  =50\r\nKorrfaktor2  =2.50\r\n"
    "Delay        =1\r\n";

class ConfigurationFile : public testing::Test {
 protected:
  void SetUp() override {
    // The death tests' children must work on this folder, not on one of their own: fork them
    // straight from the test (nothing else runs in these tests).
    GTEST_FLAG_SET(death_test_style, "fast");
    ResetSettings();
    base_ = dir_.File("lab");
    char* args[] = {base_.data()};
    SetProgramArguments(1, args);
  }
  std::string Name() const { return base_ + ".cfg"; }
  // Replaces the file and reads it through the same path a program start takes; Settings is not
  // reset first.
  void Load(const std::string& content) {
    WriteFile(Name(), content);
    LoadConfiguration();
  }

  // A fresh machine: its arguments are this test's alone.
  pc::ScopedMachine machine_;
  TempDir dir_;
  std::string base_;
};

TEST_F(ConfigurationFile, MissingFileIsCreatedWithDefaults) {
  LoadConfiguration();
  EXPECT_EQ(Settings.ConfigFileName, Name());
  EXPECT_EQ(ReadFile(Name()),
            "Startfrequenz=10000000\r\nEndfrequenz  =35000000\r\nSchrittweite =10000\r\n"
            "Taktfrequenz =100000000\r\nComport      =2\r\nKorrfaktor1  =50\r\n"
            "Korrfaktor2  =2.5\r\nDelay        =1\r\n");
  EXPECT_EQ(Settings.Schrittweite, 10000);
  EXPECT_EQ(Settings.Korrfaktor2, 2.5);
  // Saving unchanged values still alters the file, since Korrfaktor2 now gets its two fixed
  // decimals.
  SaveConfiguration();
  EXPECT_EQ(ReadFile(Name()), kDefaultRewritten);
}

// The suffix is appended even when the argument already ends in it, giving "lab.cfg.cfg", and the
// second argument plays no part.
TEST_F(ConfigurationFile, NameIsFirstArgumentPlusCfg) {
  std::string with_extension = dir_.File("lab.cfg");
  char* args[] = {with_extension.data(), base_.data()};
  SetProgramArguments(2, args);
  LoadConfiguration();
  EXPECT_EQ(Settings.ConfigFileName, with_extension + ".cfg");
  SetProgramArguments(0, nullptr);
  ResetSettings();
  // Without an argument the default name in the current folder; not created here.
  EXPECT_EQ(ParamCount(), 0);
}

// The label before "=" is not matched: the first line says Endfrequenz yet fills Startfrequenz,
// and a line without "=" is read whole. Comport and Korrfaktor1 keep only the low 16 bits, signed:
// 65537 - 65536 = 1, and 65535 becomes -1. A ninth line is ignored.
TEST_F(ConfigurationFile, ValuesAreReadByPositionAndWrittenBackInPlainDecimal) {
  Load(
      "Endfrequenz  =5\r\n20000000\r\nSchrittweite = 500\r\nTaktfrequenz =$5F5E100\r\n"
      "Comport      =65537\r\nKorrfaktor1  =65535\r\nKorrfaktor2  =3.14159\r\nDelay=-7\r\n"
      "ignored\r\n");
  EXPECT_EQ(Settings.Startfrequenz, 5);
  EXPECT_EQ(Settings.Endfrequenz, 20000000);
  EXPECT_EQ(Settings.Schrittweite, 500);
  EXPECT_EQ(Settings.Taktfrequenz, 100000000);
  EXPECT_EQ(Settings.Comport, 1);
  EXPECT_EQ(Settings.Korrfaktor1, -1);
  EXPECT_DOUBLE_EQ(Settings.Korrfaktor2, 3.14159);
  EXPECT_EQ(Settings.Delay, -7);
  SaveConfiguration();
  EXPECT_EQ(ReadFile(Name()),
            "Startfrequenz=5\r\nEndfrequenz  =20000000\r\nSchrittweite =500\r\n"
            "Taktfrequenz =100000000\r\nComport      =1\r\nKorrfaktor1  =-1\r\n"
            "Korrfaktor2  =3.14\r\nDelay        =-7\r\n");
}

// Each line fails for a reason of its own: overflow, trailing space, a letter, trailing tab, no
// "=", nothing after "=", and a decimal comma. One bad line does not disturb those after it.
TEST_F(ConfigurationFile, UnparsableLinesFallBack) {
  Load(
      "Startfrequenz=2147483648\r\nEndfrequenz  =1 \r\nSchrittweite =x\r\nTaktfrequenz =5\t\r\n"
      "Comport\r\nKorrfaktor1  =\r\nKorrfaktor2  =2,5\r\n");
  EXPECT_EQ(Settings.Startfrequenz, 10000000);
  EXPECT_EQ(Settings.Endfrequenz, 35000000);
  EXPECT_EQ(Settings.Schrittweite, 1000);  // not the default file's 10000
  EXPECT_EQ(Settings.Taktfrequenz, 100000000);
  EXPECT_EQ(Settings.Comport, 2);
  EXPECT_EQ(Settings.Korrfaktor1, 50);
  EXPECT_EQ(Settings.Korrfaktor2, 2.5);
  EXPECT_EQ(Settings.Delay, 1);  // missing line
}

// An existing empty file is not treated as a missing one: Schrittweite comes out as 1000, not the
// 10000 of the created file. A bare LF does not end a line, so the second content is one long line
// whose value does not parse, and the remaining lines are missing.
TEST_F(ConfigurationFile, EmptyAndLfOnlyFilesGiveEveryFallback) {
  for (const char* content : {"", "Startfrequenz=5\nEndfrequenz  =6\n"}) {
    ResetSettings();
    Load(content);
    EXPECT_EQ(Settings.Startfrequenz, 10000000) << content;
    EXPECT_EQ(Settings.Endfrequenz, 35000000);
    EXPECT_EQ(Settings.Schrittweite, 1000);
    EXPECT_EQ(Settings.Delay, 1);
  }
}

TEST_F(ConfigurationFile, CtrlZEndsTheFileAndLongLinesAreCut) {
  // The literal is split after \x1A because a hex escape would otherwise swallow the digits that
  // follow.
  Load(
      "Startfrequenz=7\x1A"
      "20000000\r\n");
  EXPECT_EQ(Settings.Startfrequenz, 7);
  EXPECT_EQ(Settings.Endfrequenz, 35000000);
  // Only the first 255 characters count: the digits past them are skipped.
  Load("Startfrequenz=" + std::string(241, ' ') + "12345\r\n9\r\n");
  EXPECT_EQ(Settings.Startfrequenz, 10000000);
  EXPECT_EQ(Settings.Endfrequenz, 9);
  Load("Startfrequenz=" + std::string(236, ' ') + "12345\r\n9\r\n");
  EXPECT_EQ(Settings.Startfrequenz, 12345);
}

TEST_F(ConfigurationFile, BinaryContentNeverCrashes) {
  std::string noise;
  uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    // A fixed seed and wrapping unsigned arithmetic give the same bytes on every run. The top byte
    // is taken because the low bits of such a generator repeat after short periods.
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>(state >> 24);
  }
  noise[100] = '\0';
  Load(noise);
  SaveConfiguration();
  LoadConfiguration();  // what was written reads back
  EXPECT_EQ(ReadFile(Name()).substr(0, 14), "Startfrequenz=");
}

// Rounding works on the stored double, not the decimal as typed. 0.125 is exact, a true half, and
// goes to 0.13; 2.675 and 9.995 are stored slightly below the half and go down to 2.67 and 9.99.
TEST_F(ConfigurationFile, TwoDecimalsRoundHalvesAwayFromZero) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{2.5, "2.50"},     {0.125, "0.13"}, {-0.125, "-0.13"}, {2.675, "2.67"},
               {3200, "3200.00"}, {0.004, "0.00"}, {9.995, "9.99"},   {9.9951, "10.00"},
               {-2.5, "-2.50"},   {0.0, "0.00"}};
  for (const auto& c : cases) {
    LoadConfiguration();
    // Set after the load, which would otherwise overwrite it with the value from the previous
    // round's file.
    Settings.Korrfaktor2 = c.value;
    SaveConfiguration();
    const std::string content = ReadFile(Name());
    EXPECT_NE(content.find(std::string("Korrfaktor2  =") + c.text + "\r\n"), std::string::npos)
        << c.value << "\n"
        << content;
  }
}

#ifndef _WIN32
// The save must reach the link's target and leave the link in place; replacing the name itself
// would turn the link into a plain file and leave the target stale.
TEST_F(ConfigurationFile, RewriteFollowsASymbolicLink) {
  const std::string real = dir_.File("real.cfg");
  WriteFile(real, "Startfrequenz=1234\r\n");
  std::filesystem::create_symlink(real, Name());
  LoadConfiguration();
  EXPECT_EQ(Settings.Startfrequenz, 1234);
  SaveConfiguration();
  EXPECT_TRUE(std::filesystem::is_symlink(Name()));
  EXPECT_EQ(ReadFile(real).substr(0, 20), "Startfrequenz=1234\r\n");
  EXPECT_EQ(std::filesystem::directory_iterator(dir_.path())->path().string().find(".XXX"),
            std::string::npos);
}

#endif

// Runs `body` in a child process as an unprivileged user (root ignores permission bits).
void AsUnprivileged() {
#ifndef _WIN32
  if (geteuid() == 0) {
    // The group has to go first, since after setuid the process may no longer change it. Exit code
    // 99 matches no expected code, so a failed switch shows up as a test failure.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
  }
#endif
}

TEST_F(ConfigurationFile, WriteProtectedFileKeepsItsContent) {
  Load(kDefaultRewritten);
  // The folder is opened to everyone so that only the file's own mode can cause the refusal; in a
  // writable folder, putting a new file in its place would succeed.
  chmod(dir_.path().c_str(), 0777);
  chmod(Name().c_str(), 0444);
  // Makes the settings differ from the file, so that a write that slipped through would be
  // noticed.
  Settings.Startfrequenz = 1;
  EXPECT_EXIT(
      {
        AsUnprivileged();
        SaveConfiguration();
      },
      testing::ExitedWithCode(5), "Runtime error 5");
  EXPECT_EQ(ReadFile(Name()), kDefaultRewritten);
}

#ifndef _WIN32
// A file size limit of zero makes every write fail, as a full disk would.
void NoRoomForData() {
  // By default SIGXFSZ kills the process; once ignored, the write returns an error that the
  // program can handle.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit none;
  none.rlim_cur = none.rlim_max = 0;
  // The hard limit is lowered too and an ordinary process cannot raise it again, so this belongs
  // only in a death test's child.
  setrlimit(RLIMIT_FSIZE, &none);
}

TEST_F(ConfigurationFile, FailedWriteLeavesTheOldFile) {
  Load(kDefaultRewritten);
  Settings.Startfrequenz = 1;
  EXPECT_EXIT(
      {
        NoRoomForData();
        SaveConfiguration();
      },
      // The report itself cannot be captured: the limit holds for the test's capture too.
      testing::ExitedWithCode(101), "");
  EXPECT_EQ(ReadFile(Name()), kDefaultRewritten);
  // Names starting with a dot are taken as temporary files left behind by the failed save.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename().string()[0] != '.', true) << entry.path();
  }
}

#endif

// The parent folders do not exist, so writing the default file fails; loading ends the run with
// code 3 instead of carrying on with defaults in memory.
TEST_F(ConfigurationFile, UncreatableDefaultFileIsRunError) {
  std::string missing = dir_.File("no/such/folder/lab");
  char* args[] = {missing.data()};
  SetProgramArguments(1, args);
  EXPECT_EXIT(LoadConfiguration(), testing::ExitedWithCode(3), "Runtime error 3");
}

}  // namespace
