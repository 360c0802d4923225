// SPDX-License-Identifier: GPL-2.0-or-later
// Files beyond 2 GiB, where a 32-bit build without 64-bit file offsets fails (stat and open
// say EOVERFLOW): a settings file that a sparse tail makes that large is read and rewritten as
// on a 64-bit build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/end_to_end.h"

namespace {

constexpr int64_t kOver2GiB = (int64_t{1} << 31) + 4096;

TEST_F(EndToEnd, SettingsFileOver2GiBIsReadAndRewrittenAsAnyOther) {
  const std::string settings = ConfigWith(12000000, 14000000, 20000);
  // What the run makes of the file at its usual size.
  WriteFile(dir_.File("fqm.cfg"), settings);
  const RunResult small = Fqm({"--keys", "u"});
  ASSERT_EQ(small.exit_code, 0) << small.err;
  const std::string rewritten = File("fqm.cfg");

  // The same lines, then a hole up to beyond 2 GiB (no disk space taken).
  WriteFile(dir_.File("fqm.cfg"), settings);
  ASSERT_EQ(truncate(dir_.File("fqm.cfg").c_str(), kOver2GiB), 0);
  const RunResult large = Fqm({"--keys", "u"});
  EXPECT_EQ(large.exit_code, 0) << large.err;
  EXPECT_EQ(large.err, small.err);
  EXPECT_EQ(large.out, small.out);
  ASSERT_LT(std::filesystem::file_size(dir_.File("fqm.cfg")), 4096u) << "not rewritten";
  EXPECT_EQ(File("fqm.cfg"), rewritten);
}

}  // namespace
