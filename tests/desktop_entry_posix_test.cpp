// SPDX-License-Identifier: GPL-2.0-or-later
// The installed desktop entry, started as a desktop menu would start it: fqm keeps its files
// in its own folder under the user's data folder, never loose in the home folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The words of a desktop entry's Exec value: spaces part words, double quotes hold them
// together (with \" \` \$ \\ inside), field codes (%f, %U, ...) are dropped and %% is "%".
std::vector<std::string> ExecWords(const std::string& exec) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        if (c == '\\' && i + 1 < exec.size()) ++i;
        word += exec[i];
      }
    } else if (c == ' ') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else if (c == '"') {
      quoted = in_word = true;
    } else if (c == '%' && i + 1 < exec.size()) {
      if (exec[++i] == '%') {
        word += '%';
        in_word = true;
      }
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

TEST(DesktopEntry, ExecWordsFollowTheQuotingRules) {
  EXPECT_EQ(ExecWords("fqm --data-folder"), (std::vector<std::string>{"fqm", "--data-folder"}));
  EXPECT_EQ(ExecWords("fqm %F"), (std::vector<std::string>{"fqm"}));
  EXPECT_EQ(ExecWords(R"("my fqm" "a \"b\"" 100%%)"),
            (std::vector<std::string>{"my fqm", "a \"b\"", "100%"}));
}

// The value of `key` in group `group` of a desktop entry, "" when there is none.
std::string EntryValue(const std::string& entry, const std::string& key,
                       const std::string& group = "[Desktop Entry]") {
  std::istringstream lines(ReadFile(entry));
  std::string line;
  bool in_group = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == '[') in_group = line == group;
    if (in_group && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

std::string ExecLine(const std::string& entry) {
  return EntryValue(entry, "Exec");
}

TEST(DesktopEntry, AnActionAsksForTheTestersPortAgain) {
  const std::string entry = FQM_SOURCE_DIR "/packaging/fqm.desktop";
  EXPECT_EQ(EntryValue(entry, "Actions"), "choose-port;");
  const std::string group = "[Desktop Action choose-port]";
  EXPECT_EQ(EntryValue(entry, "Name", group), "Choose the tester's port");
  std::vector<std::string> words = ExecWords(EntryValue(entry, "Exec", group));
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words, (std::vector<std::string>{"fqm", "--data-folder", "--choose-port"}));
}

TEST(DesktopEntry, MenuLaunchKeepsItsFilesInTheUserDataFolder) {
  TempDir dir;
  const std::string prefix = dir.File("prefix");
  const RunResult install = RunProgram(
      FQM_CMAKE, {"--install", FQM_BUILD_DIR, "--prefix", prefix, "--component", "Unspecified"});
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
  const std::string entry = prefix + "/share/applications/fqm.desktop";
  const std::vector<std::string> words = ExecWords(ExecLine(entry));
  ASSERT_FALSE(words.empty()) << "no Exec line in " << entry;
  // The menu finds the program on PATH, where the prefix's bin folder would be.
  std::string program = words[0];
  if (program.find('/') == std::string::npos) program = prefix + "/bin/" + program;
  ASSERT_TRUE(fs::exists(program)) << program;
  EXPECT_TRUE(fs::exists(prefix + "/share/icons/hicolor/48x48/apps/fqm.png"));
  // The latency rule is an example among the documentation, not an active udev rule.
  EXPECT_TRUE(fs::exists(prefix + "/share/doc/fqm/examples/99-fqm-serial-latency.rules"));
  EXPECT_FALSE(fs::exists(prefix + "/lib/udev/rules.d/99-fqm-serial-latency.rules"));

  struct Case {
    const char* xdg_data_home;  // relative to the temporary folder; nullptr: unset
    const char* folder;         // where the files must be
  };
  const Case cases[] = {
      {nullptr, "home/.local/share/fqm"},
      {"data", "data/fqm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string home = dir.File("home");
    fs::remove_all(home);
    fs::remove_all(dir.File("data"));
    fs::create_directory(home);
    RunOptions options;
    options.cwd = home;  // as a menu would start it
    options.env = {"HOME=" + home};
    options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME"};
    if (c.xdg_data_home) options.env.push_back("XDG_DATA_HOME=" + dir.File(c.xdg_data_home));
    std::vector<std::string> args(words.begin() + 1, words.end());
    // No display here: the run is headless and saves one trace.
    args.insert(args.end(), {"--headless", "--keys", "I"});
    const RunResult run = RunProgram(program, args, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string folder = dir.File(c.folder);
    EXPECT_TRUE(fs::is_regular_file(folder + "/fqm.cfg")) << run.err;
    EXPECT_TRUE(fs::is_regular_file(folder + "/fqm1.dat")) << run.err;
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Nothing is left loose in the home folder.
    for (const auto& item : fs::directory_iterator(home))
      EXPECT_EQ(item.path().filename(), ".local") << item.path();
  }
}

}  // namespace
