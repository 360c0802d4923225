// SPDX-License-Identifier: GPL-2.0-or-later
// fqm-sim's command line as a pure function: what each form sets, and what it refuses.
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the arguments by value so that the program name can go in at index 0, giving the parser
// the argc and argv shape main would pass.
bool Parse(std::vector<const char*> args, SimOptions& options, std::string& error) {
  args.insert(args.begin(), "fqm-sim");
  return ParseSimOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(SimOptions, FormsAndWhatTheySet) {
  SimOptions options;
  std::string error;
  // The variant is typed with a prefix here, and the number after its last colon must arrive as
  // delay_ms 20.
  ASSERT_TRUE(Parse({"--tcp", "0", "--rfc2217", "--variant", "sim:late:20", "--pace", "--seconds",
                     "3", "--unplug-after", "7"},
                    options, error))
      << error;
  EXPECT_EQ(options.tcp, "0");
  EXPECT_TRUE(options.rfc2217);
  EXPECT_EQ(options.variant.delay_ms, 20);
  EXPECT_TRUE(options.pace);
  EXPECT_EQ(options.seconds, 3);
  EXPECT_EQ(options.unplug_after, 7);
  EXPECT_TRUE(options.tty.empty());

  SimOptions plain;
  ASSERT_TRUE(Parse({"/dev/pts/9"}, plain, error)) << error;
  EXPECT_EQ(plain.tty, "/dev/pts/9");
  // With no options given, -1 stays in place. A user can't type that value, since the refusals
  // below include --unplug-after -1.
  EXPECT_EQ(plain.unplug_after, -1);
  EXPECT_EQ(plain.seconds, 0);
  SimOptions help;
  // --bogus alone is refused in the next test, so success here shows that -h wins over a bad
  // argument after it.
  ASSERT_TRUE(Parse({"-h", "--bogus"}, help, error));
  EXPECT_TRUE(help.help);
}

TEST(SimOptions, RefusalsSayWhatIsWrong) {
  const struct {
    std::vector<const char*> args;
    const char* says;
  } cases[] = {
      {{"--bogus"}, "unexpected argument --bogus"},
      {{"a", "b"}, "unexpected argument b"},
      {{"--tcp"}, "--tcp needs [ADDR:]PORT"},
      {{"--variant"}, "--variant needs a name"},
      {{"--variant", "nope"}, "nope"},
      {{"--seconds", "x"}, "--seconds needs a whole number"},
      {{"--unplug-after", "-1"}, "--unplug-after needs a whole number"},
      {{"--rfc2217"}, "--rfc2217 goes with --tcp"},
      {{"--tcp", "0", "/dev/pts/1"}, "give a TTY or --tcp, not both"},
  };
  for (const auto& c : cases) {
    // Fresh options for each case, so that nothing set by one command line can decide the next.
    SimOptions options;
    std::string error;
    EXPECT_FALSE(Parse(c.args, options, error)) << c.args[0];
    // Only a part of the message has to match, so its other wording may change.
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
