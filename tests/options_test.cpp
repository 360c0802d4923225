// SPDX-License-Identifier: GPL-2.0-or-later

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/machine_state.h"
#include "support/test_support.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// What one parse gave, copied out so that a test can look at it after the argument strings are
// gone. The exit code starts at -1, which no test expects, so a 0 or 64 found there was written by
// the parser.
struct Parsed {
  OptionsOutcome outcome;
  int exit_code = -1;
  std::string message;
  MachineOptions options;
};

Parsed Parse(std::vector<std::string> words) {
  // The parser gets a program name in front, as main would. It goes in before the pointers are
  // taken, because inserting moves the strings and would leave earlier pointers dangling.
  words.insert(words.begin(), "fqm");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  ScopedMachine machine;
  Parsed p;
  p.outcome = ParseMachineOptions(static_cast<int>(argv.size()), argv.data(), p.options,
                                  p.exit_code, p.message);
  return p;
}

// A host serial device as the host names it.
#ifdef _WIN32
const char kHostDevice[] = "COM7";
#else
const char kHostDevice[] = "/dev/ttyUSB0";
#endif

TEST(MachineOptions, DefaultsAndValues) {
  Parsed p = Parse({});
  EXPECT_EQ(p.outcome, OptionsOutcome::kRun);
  EXPECT_EQ(p.options.com[0], "sim");
  EXPECT_EQ(p.options.com[1], "sim");
  EXPECT_FALSE(p.options.headless);

  // Both spellings of a value are mixed here, the next word and after an equals sign, and COM2 is
  // given before COM1: the slot in com follows the option's name, not its position. The two words
  // that belong to no option stay for the program, in order.
  p = Parse({"--com2", kHostDevice, "--com1=sim:silent", "--headless", "--keys", "S<Esc>",
             "--screenshot", "s.png", "--scale=3", "lab", "extra"});
  ASSERT_EQ(p.outcome, OptionsOutcome::kRun) << p.message;
  EXPECT_EQ(p.options.com[1], kHostDevice);
  EXPECT_EQ(p.options.com[0], "sim:silent");
  EXPECT_TRUE(p.options.headless);
  EXPECT_TRUE(p.options.keys_given);
  EXPECT_EQ(p.options.keys, "S<Esc>");
  EXPECT_EQ(p.options.screenshot, "s.png");
  EXPECT_EQ(p.options.scale, 3);
  EXPECT_EQ(p.options.program_args, (std::vector<std::string>{"lab", "extra"}));

  // After a bare -- even words that look like options go to the program, so headless stays off and
  // -h does not end the run.
  p = Parse({"--", "--headless", "-h"});
  EXPECT_EQ(p.options.program_args, (std::vector<std::string>{"--headless", "-h"}));
  EXPECT_FALSE(p.options.headless);

  p = Parse({"--choose-port"});
  EXPECT_TRUE(p.options.choose_port);
  EXPECT_FALSE(Parse({}).options.choose_port);

  // An empty script is a script.
  p = Parse({"--keys", ""});
  EXPECT_EQ(p.outcome, OptionsOutcome::kRun) << p.message;
  // The flag, not the text, tells an empty script from no script at all.
  EXPECT_TRUE(p.options.keys_given);
  EXPECT_EQ(p.options.keys, "");
}

TEST(MachineOptions, HelpAndVersionExitZero) {
  for (const char* option : {"--help", "-h", "--version"}) {
    Parsed p = Parse({option});
    EXPECT_EQ(p.outcome, OptionsOutcome::kExit);
    EXPECT_EQ(p.exit_code, 0);
    EXPECT_NE(p.message.find("fqm"), std::string::npos);
  }
}

TEST(MachineOptions, ErrorsExitWithTheUsageCodeAndAReason) {
  // Each row must fail by itself. Scale is refused at 0 and at 17 and when anything follows the
  // digits. An empty folder or port is an error, unlike the empty key script accepted above, and a
  // switch that takes no value may not be given one.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"--com1"},
      {"--com2", ""},
      {"--com1", "sim:"},
      {"--scale", "0"},
      {"--scale", "17"},
      {"--scale", "2x"},
      {"--keys", "<Nope>"},
      {"--keys", "<Esc"},
      {"--screenshot"},
      {"--com2", "sim:nonsense"},
#ifdef _WIN32
      {"--com1", "/dev/ttyS0"},  // COMn are the host's ports here
#else
      {"--com1", "COM1"},
#endif
      {"--com2", "tcp:bench-pi"},
      {"--com2", "rfc2217:bench-pi:2217"},
      {"--com1", "tcp:::1:4001"},
      {"--folder"},
      {"--folder="},
      {"--keys"},
      {"--headless=yes"},
      {"--choose-port=COM2"},
  };
  for (const auto& words : bad) {
    Parsed p = Parse(words);
    EXPECT_EQ(p.outcome, OptionsOutcome::kExit) << words[0];
    // 64 is the customary Unix exit code for wrong usage (EX_USAGE).
    EXPECT_EQ(p.exit_code, 64) << words[0];
    EXPECT_NE(p.message.find("fqm: "), std::string::npos) << p.message;
  }
}

// Sets an environment variable for one scope (nullptr: unset) and puts it back after.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the scope; a literal does. The
  // old value is copied, because changing the environment can invalidate what getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    SetEnvironment(name, value);
  }
  ~ScopedEnv() { SetEnvironment(name_, had_ ? old_.c_str() : nullptr); }

 private:
  const char* name_;
  // Tells a variable that was unset from one set to nothing, so that each is put back as it was.
  bool had_ = false;
  std::string old_;
};

TEST(MachineOptions, TheKeyScriptIsCheckedButNotInstalled) {
  // Parse is not used here: its machine ends before it returns, while this test must ask the
  // keyboard of the machine the parse ran on.
  ScopedMachine machine;
  std::vector<std::string> words = {"fqm", "--keys", "x"};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  MachineOptions options;
  int exit_code = -1;
  std::string message;
  ASSERT_EQ(ParseMachineOptions(3, argv.data(), options, exit_code, message), OptionsOutcome::kRun);
  EXPECT_FALSE(KeyPressed());  // the machine installs it when it starts
}

TEST(MachineOptions, PortsListsThePortsAndExitsZero) {
  TempDir root;
  ScopedEnv device_root("FQM_DEVICE_ROOT", root.path().c_str());
  // The unknown option behind --ports would give 64 if it were reached; 0 shows that --ports ends
  // the parse first.
  const Parsed p = Parse({"--ports", "--bogus"});
  EXPECT_EQ(p.outcome, OptionsOutcome::kExit);
  EXPECT_EQ(p.exit_code, 0);
#ifndef _WIN32
  EXPECT_EQ(p.message, "fqm: no serial ports found\n");
#endif
}

TEST(MachineOptions, FolderAndTheUserDocumentsFolder) {
  Parsed p = Parse({"--folder", "/tmp/fqm lab", "x"});
  ASSERT_EQ(p.outcome, OptionsOutcome::kRun) << p.message;
  EXPECT_EQ(p.options.folder, "/tmp/fqm lab");
  EXPECT_EQ(p.options.program_args, (std::vector<std::string>{"x"}));
  EXPECT_TRUE(Parse({}).options.folder.empty());

#ifdef _WIN32
  // The Documents known folder, wherever the user keeps it.
  p = Parse({"--data-folder"});
  ASSERT_EQ(p.outcome, OptionsOutcome::kRun) << p.message;
  EXPECT_GT(p.options.folder.size(), 4u);
  EXPECT_EQ(p.options.folder.substr(p.options.folder.size() - 4), "\\fqm") << p.options.folder;
#else
  TempDir dir;
  const std::string home = dir.File("home");
  struct Case {
    const char* home;
    const char* config_home;  // XDG_CONFIG_HOME, "" for unset; relative ones are passed over
    const char* user_dirs;    // the user-dirs.dirs found there, nullptr for none
    std::string folder;       // "": an error
  };
  // In the second row $HOME in the file stands for the case's home, giving home/Dokumente/fqm; the
  // third names an absolute folder, which is taken as it is. Without a file the folder is
  // Documents under home.
  const Case cases[] = {
      {"home", "", nullptr, home + "/Documents/fqm"},
      {"home", "", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home + "/Dokumente/fqm"},
      {"home", "cfg", "XDG_DOCUMENTS_DIR=\"/srv/lab docs\"\n", "/srv/lab docs/fqm"},
      {"home", "relative", nullptr, home + "/Documents/fqm"},
      {"home", "relative", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home + "/Dokumente/fqm"},
      {nullptr, "", nullptr, ""},
      {"", "", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " / " + c.config_home);
    // Cases share these folders, so each starts without them. Otherwise the file written for the
    // second case would still lie in home/.config at the fourth, which would then find Dokumente
    // instead of Documents.
    std::filesystem::remove_all(home);
    std::filesystem::remove_all(dir.File("cfg"));
    // Where the parser should look, and so where the case's file is written: home/.config when the
    // variable is unset or relative, else the folder it names.
    const std::string config = *c.config_home == '\0'                     ? home + "/.config"
                               : std::string(c.config_home) == "relative" ? home + "/.config"
                                                                          : dir.File(c.config_home);
    if (c.user_dirs != nullptr) {
      std::filesystem::create_directories(config);
      WriteFile(config + "/user-dirs.dirs", c.user_dirs);
    }
    const bool relative = std::string(c.config_home) == "relative";
    if (relative) {
      // What the relative name finds from the current folder, which must never be read.
      std::filesystem::create_directories(dir.File("cfg"));
      WriteFile(dir.File("cfg/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"/srv/not-these\"\n");
    }
    // An unset and an empty HOME both become empty text here; the next line keeps them apart by
    // passing nullptr for the unset one.
    const std::string home_value = c.home == nullptr || *c.home == '\0' ? "" : dir.File(c.home);
    ScopedEnv home_variable("HOME", c.home == nullptr ? nullptr : home_value.c_str());
    // The relative case points at the decoy in cfg, by its path from the current folder. Reading
    // it would give /srv/not-these/fqm and fail the comparison below.
    const std::string config_value =
        relative ? std::filesystem::relative(dir.File("cfg")).string() : config;
    ScopedEnv config_variable("XDG_CONFIG_HOME",
                              *c.config_home == '\0' ? nullptr : config_value.c_str());
    p = Parse({"--data-folder"});
    if (c.folder.empty()) {
      EXPECT_EQ(p.outcome, OptionsOutcome::kExit);
      EXPECT_EQ(p.exit_code, 64);
      EXPECT_EQ(p.message, "fqm: --data-folder: HOME names no folder\n");
    } else {
      ASSERT_EQ(p.outcome, OptionsOutcome::kRun) << p.message;
      EXPECT_EQ(p.options.folder, c.folder);
    }
  }
#endif
}

}  // namespace
