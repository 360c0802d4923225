// SPDX-License-Identifier: GPL-2.0-or-later
// The programs' --help and --version against their man pages, and the simulator's variant
// list against the variants it takes.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "fqm_version.h"
#include "sim/tester.h"
#include "support/process.h"
#include "support/test_support.h"

namespace {

// Runs each built program with its version and help options and looks up what it prints in the man
// page source. The first test walks the program table; the second takes the variant names from the
// simulator's help and also hands them to the parser. The comparison starts from the help, so an
// entry that only the man page has goes unnoticed.
struct Program {
  const char* binary;
  const char* name;
  const char* manual;
};

const Program kPrograms[] = {
    {FQM_BINARY, "fqm", FQM_SOURCE_DIR "/packaging/fqm.1"},
    {FQM_BINARY, "fqm", FQM_SOURCE_DIR "/packaging/de/fqm.1"},  // the German one
    {FQM_SIM_BINARY, "fqm-sim", FQM_SOURCE_DIR "/packaging/fqm-sim.1"},
};

RunOptions Quick() {
  RunOptions options;
  options.timeout_seconds = 20;
  return options;
}

// The man page as text: escapes and font changes dropped ("\-\-com1" reads "--com1").
std::string ManualText(const std::string& path) {
  std::string text = ReadFile(path);
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  return text;
}

std::set<std::string> Options(const std::string& help) {
  std::set<std::string> options;
  // An option counts only at the start or after white space or a comma, so the hyphen in "fqm-sim"
  // starts none. "-h, --help" gives both spellings; group 2 leaves the separator out.
  const std::regex option(R"((^|[\s,])(--?[a-z][a-z0-9-]*))");
  for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
    options.insert((*it)[2]);
  return options;
}

TEST(Manual, HelpAndVersionMatchTheManPage) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const std::string manual = ManualText(program.manual);
    ASSERT_FALSE(manual.empty());

    const RunResult version = RunProgram(program.binary, {"--version"}, Quick());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string(program.name) + " " FQM_VERSION "\n");
    // The simulator's page is also searched for "fqm" and the version, not for the program's own
    // name.
    EXPECT_NE(manual.find("\"" + std::string("fqm ") + FQM_VERSION + "\""), std::string::npos)
        << "the man page names another version";

    for (const char* help_option : {"--help", "-h"}) {
      const RunResult help = RunProgram(program.binary, {help_option}, Quick());
      EXPECT_EQ(help.exit_code, 0) << help_option;
      // rfind from position 0 can match only at the very start, which makes this a prefix test.
      EXPECT_EQ(help.out.rfind("Usage: " + std::string(program.name) + " ", 0), 0u) << help_option;
      const std::set<std::string> options = Options(help.out);
      EXPECT_TRUE(options.count("--version"));
      for (const std::string& option : options)
        EXPECT_NE(manual.find(option), std::string::npos) << option << " is not in the man page";
    }
  }
}

// Every variant the simulator's help names is taken by the parser and described in the man
// page.
TEST(Manual, SimulatorVariantsAreTakenAndDocumented) {
  const RunResult help = RunProgram(FQM_SIM_BINARY, {"--help"});
  const size_t start = help.out.find("\nVariants");
  // Must stop the test here: the iterator below starts at this offset.
  ASSERT_NE(start, std::string::npos);
  const std::string manual = ManualText(FQM_SOURCE_DIR "/packaging/fqm-sim.1");
  // Takes lines indented by exactly two spaces, with one name or two parted by a comma, in groups
  // 1 and 3.
  const std::regex entry(R"(\n  ([a-z][a-z:A-Z-]*)(, ([a-z][a-z:A-Z-]*))?)");
  int found = 0;
  for (std::sregex_iterator it(help.out.begin() + start, help.out.end(), entry), end; it != end;
       ++it) {
    for (int group : {1, 3}) {
      std::string name = (*it)[group];
      // Group 3 is empty when the line has a single name.
      if (name.empty()) continue;
      ++found;
      // Looked up as printed, before the placeholder is replaced: "late:MS" is sought here, then
      // parsed as "late:7".
      EXPECT_NE(manual.find(name), std::string::npos) << name << " is not in the man page";
      // N and MS stand for numbers.
      name = std::regex_replace(name, std::regex(":(N|MS)$"), ":7");
      TesterVariant variant;
      std::string error;
      EXPECT_TRUE(ParseTesterVariant(name, variant, error)) << name << ": " << error;
    }
  }
  // Without a minimum, a help layout that the pattern no longer matches would pass with nothing
  // checked.
  EXPECT_GE(found, 8);
}

}  // namespace
