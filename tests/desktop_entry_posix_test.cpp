// SPDX-License-Identifier: GPL-2.0-or-later
// The installed desktop entry, started as a desktop menu would start it: fqm keeps its files
// in a folder of its own in the user's documents, never loose in the home folder, and says
// where a saved file went.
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
  EXPECT_EQ(EntryValue(entry, "Name[de]", group), "Port des Testers w\xC3\xA4hlen");
  std::vector<std::string> words = ExecWords(EntryValue(entry, "Exec", group));
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words, (std::vector<std::string>{"fqm", "--data-folder", "--choose-port"}));
}

TEST(DesktopEntry, MenuLaunchKeepsItsFilesInTheUserDocumentsFolder) {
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
  // The README among the documentation, compressed as Debian keeps it.
  const RunResult readme =
      RunProgram(FindProgram("gzip"), {"-dc", prefix + "/share/doc/fqm/README.md.gz"});
  EXPECT_EQ(readme.exit_code, 0) << readme.err;
  EXPECT_EQ(readme.out, ReadFile(FQM_SOURCE_DIR "/README.md"));

  struct Case {
    const char* user_dirs;  // the desktop's ~/.config/user-dirs.dirs; nullptr: none
    const char* folder;     // where the files must be, in the temporary folder
  };
  const Case cases[] = {
      {nullptr, "home/Documents/fqm"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "home/Dokumente/fqm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string home = fs::canonical(dir.path()).string() + "/home";
    fs::remove_all(home);
    fs::create_directory(home);
    if (c.user_dirs != nullptr) {
      fs::create_directory(home + "/.config");
      WriteFile(home + "/.config/user-dirs.dirs", c.user_dirs);
    }
    RunOptions options;
    options.cwd = home;  // as a menu would start it
    options.env = {"HOME=" + home};
    options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME"};
    std::vector<std::string> args(words.begin() + 1, words.end());
    // No display here: the run is headless and saves one trace.
    args.insert(args.end(), {"--headless", "--keys", "I"});
    const RunResult run = RunProgram(program, args, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string folder = fs::canonical(dir.path()).string() + "/" + c.folder;
    EXPECT_TRUE(fs::is_regular_file(folder + "/fqm.cfg")) << run.err;
    EXPECT_TRUE(fs::is_regular_file(folder + "/fqm1.dat")) << run.err;
    // The trace's folder in full, on standard error (no window here to say it in the title).
    EXPECT_EQ(run.err, "fqm: saved fqm1.dat in " + folder + "\n");
    // Nothing is left loose in the home folder.
    const std::string documents = fs::path(c.folder).parent_path().filename().string();
    for (const auto& item : fs::directory_iterator(home)) {
      const std::string name = item.path().filename().string();
      EXPECT_TRUE(name == documents || name == ".config") << item.path();
    }
  }
}

}  // namespace
