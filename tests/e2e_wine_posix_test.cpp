// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows build under wine, tried from here as its user would try it, beside the Linux
// build: the same files and screen from the same session, a real serial line (wine's COMn wired
// to a pseudo-terminal whose far end plays the device), the window and Ctrl+C. Runs when
// FQM_WINDOWS_BUILD names the folder tools/build-windows.sh made (tools/test.sh sets it).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "fqm_version.h"
#include "platform/video/framebuffer.h"
#include "platform/video/icon.h"
#include "support/end_to_end.h"
#include "support/frame_probe.h"
#include "support/virtual_display.h"
#include "support/windows_files.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

using namespace std::chrono_literals;

class WindowsBuild : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    const char* folder = std::getenv("FQM_WINDOWS_BUILD");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "no Windows build given";
    build_ = folder;
    ASSERT_TRUE(std::filesystem::exists(build_ + "/fqm.exe")) << build_;
    ASSERT_TRUE(std::filesystem::exists(build_ + "/wine-run")) << build_;
  }

  // fqm.exe `args` under wine in folder `cwd` (the test's folder by default); `program`
  // fqm.com for the console companion that a command prompt runs for `fqm`.
  RunResult Windows(std::vector<std::string> args, RunOptions options = {},
                    const std::string& program = "fqm.exe") {
    if (options.cwd.empty()) options.cwd = dir_.path();
    args.insert(args.begin(), build_ + "/" + program);
    return RunProgram(build_ + "/wine-run", args, options);
  }
  // The Linux build with the same arguments, in `cwd`.
  static RunResult Linux(const std::vector<std::string>& args, const std::string& cwd) {
    RunOptions options;
    options.cwd = cwd;
    return RunProgram(FQM_BINARY, args, options);
  }
  // Wires wine's COMn to `device` (its dosdevices link), as a Windows PC has its port.
  void WireCom(int number, const std::string& device, const std::string& prefix = "wine") {
    const std::filesystem::path link =
        build_ + "/" + prefix + "/dosdevices/com" + std::to_string(number);
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    std::filesystem::create_symlink(device, link);
  }

  std::string build_;
};

// What each exchange waited between the tuning word's last byte and the command, in ms.
std::vector<double> SettlingWaits(PtyDevice& device) {
  const std::vector<int64_t> times = device.ArrivalTimes();
  std::vector<double> waits;
  for (size_t end = 4; end < times.size(); end += 5) {
    waits.push_back(static_cast<double>(times[end] - times[end - 1]) / 1e6);
  }
  return waits;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

TEST_F(WindowsBuild, SessionLeavesTheLinuxBuildsFiles) {
  TempDir linux_dir;
  const RunResult reference =
      Linux({"--headless", "--keys", "SIf10500000<Enter>I"}, linux_dir.path());
  ASSERT_EQ(reference.exit_code, 0) << reference.err;
  const RunResult run = Windows({"--headless", "--keys", "SIf10500000<Enter>I"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, reference.out);
  EXPECT_EQ(File("fqm.cfg"), ReadFile(linux_dir.File("fqm.cfg")));
  EXPECT_EQ(Levels("fqm1.dat").size(), 200u);
  for (const char* name : {"fqm1.dat", "fqm2.dat"}) {
    EXPECT_EQ(File(name), ReadFile(linux_dir.File(name))) << name;
  }
  EXPECT_EQ(File("fqm1.dat").substr(0, 14), "10000000;-67\r\n");
}

TEST_F(WindowsBuild, NameWithAnUmlautIsTheHostsFile) {
  // Wine hands the program its command line as Windows does, in UTF-16.
  RunOptions options;
  options.env = {"LC_ALL=C.UTF-8"};
  const RunResult run = Windows({"--headless", "--keys", "I", "Messger\xC3\xA4t"}, options);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Only the saved trace is said, with its folder as Windows names it.
  EXPECT_TRUE(std::regex_match(run.err, std::regex("fqm: saved fqm1\\.dat in [A-Z]:\\\\[^\n]*\n")))
      << run.err;
  EXPECT_EQ(File("Messger\xC3\xA4t.cfg"), kDefaultRewritten);
  EXPECT_EQ(Levels("fqm1.dat").size(), 200u);
}

TEST_F(WindowsBuild, SweepOnCom5MatchesTheLinuxBuild) {
  const std::vector<std::string> session = {"--headless", "--keys", "SI", "--screenshot", "s.png"};
  TempDir linux_dir;
  {
    SimProcess sim({});
    std::vector<std::string> args = session;
    args.insert(args.end(), {"--com2", sim.path()});
    const RunResult reference = Linux(args, linux_dir.path());
    ASSERT_EQ(reference.exit_code, 0) << reference.err;
  }
  SimProcess sim({});
  ASSERT_EQ(sim.path().rfind("/dev/", 0), 0u) << sim.path();
  WireCom(5, sim.path());
  std::vector<std::string> args = session;
  args.insert(args.end(), {"--com2", "COM5"});
  const RunResult run = Windows(args);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(File("fqm1.dat"), ReadFile(linux_dir.File("fqm1.dat")));
  EXPECT_EQ(File("fqm.cfg"), ReadFile(linux_dir.File("fqm.cfg")));
  const Image shot = ReadPng(dir_.File("s.png"));
  const Image expected = ReadPng(linux_dir.File("s.png"));
  ASSERT_EQ(shot.width, 640);
  EXPECT_TRUE(shot.pixels == expected.pixels);
}

TEST_F(WindowsBuild, SettlingDelayWaitsAsOnTheLinuxBuild) {
  // A settling delay of 25 ms, well beyond a character time, and six exchanges.
  std::string config = ConfigWith(10000000, 35000000, 10000);
  config.replace(config.find("Delay        =1"), 15, "Delay        =25");
  const std::string keys = "uuuuu";
  TempDir linux_dir;
  WriteFile(linux_dir.File("fqm.cfg"), config);
  WriteFile(dir_.File("fqm.cfg"), config);
  PtyDevice linux_device(Level(100));
  const RunResult reference =
      Linux({"--headless", "--com2", linux_device.path(), "--keys", keys}, linux_dir.path());
  ASSERT_EQ(reference.exit_code, 0) << reference.err;
  PtyDevice device(Level(100));
  WireCom(8, device.path());
  const RunResult run = Windows({"--headless", "--com2", "COM8", "--keys", keys});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(TuningWords(device.Received()), TuningWords(linux_device.Received()));
  const std::vector<double> waits = SettlingWaits(device);
  const std::vector<double> linux_waits = SettlingWaits(linux_device);
  ASSERT_EQ(waits.size(), 6u);
  ASSERT_EQ(linux_waits.size(), 6u);
  // Each waits at least the delay (a little less where the word's last byte was late on the
  // pseudo-terminal), on both builds. How much longer is the benchmarks' business.
  for (size_t i = 0; i < waits.size(); ++i) {
    EXPECT_GE(waits[i], 23.0) << "exchange " << i;
    EXPECT_GE(linux_waits[i], 23.0) << "exchange " << i;
  }
  RecordProperty("settling_median_ms_windows", std::to_string(Median(waits)));
  RecordProperty("settling_median_ms_linux", std::to_string(Median(linux_waits)));
}

TEST_F(WindowsBuild, UnpluggedDeviceMidSweepEndsWithTheAbortTextAndKeepsTheSettings) {
  UnpluggedMidSweepEndsInOrder([this](const std::string& device, const std::string& keys) {
    WireCom(6, device);
    return Windows({"--headless", "--com2", "COM6", "--keys", keys});
  });
}

TEST_F(WindowsBuild, SecondRunOnTheSamePortIsRefusedAndTheFirstGoesOn) {
  PtyDevice device(Level(100));
  WireCom(7, device.path());
  TempDir second_dir;
  RunResult second;
  RunOptions options;
  options.while_running = [&](int) {
    AwaitExchanges(device, 20);
    RunOptions elsewhere;
    elsewhere.cwd = second_dir.path();
    second = Windows({"--headless", "--com2", "COM7", "--keys", "q"}, elsewhere);
  };
  const RunResult first = Windows({"--headless", "--com2", "COM7", "--keys", "S<pass>I"}, options);
  EXPECT_EQ(second.exit_code, 69) << second.err;
  EXPECT_NE(second.err.find("cannot open COM7: the port is in use by another program"),
            std::string::npos)
      << second.err;
  EXPECT_FALSE(std::filesystem::exists(second_dir.File("fqm.cfg")));
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(device.Exchanges(), 1 + 400);
  EXPECT_EQ(Levels("fqm1.dat").size(), 200u);
}

// Ctrl+C comes from a console: to fqm.com, which a command prompt runs for `fqm`, and to
// fqm.exe, which takes fqm.com's console.
TEST_F(WindowsBuild, CtrlCEndsTheSweepAfterThePassAndSavesASecondAtOnce) {
  for (const int interrupts : {1, 2}) {
    std::filesystem::remove(dir_.File("fqm.cfg"));
    PtyDevice device(Level(120));
    WireCom(9, device.path());
    RunOptions options;
    options.while_running = [&](int pid) {
      AwaitExchanges(device, 300);
      for (int i = 0; i < interrupts; ++i) {
        if (i > 0) std::this_thread::sleep_for(50ms);
        kill(-pid, SIGINT);  // as Ctrl+C in a console: to the program's whole group
      }
    };
    const RunResult run = Windows({"--headless", "--com2", "COM9", "--keys", ManyPasses(30) + "u"},
                                  options, "fqm.com");
    if (interrupts == 1) {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ((device.Exchanges() - 1) % 200, 0) << device.Exchanges();
      EXPECT_EQ(File("fqm.cfg"), kDefaultRewritten);
    } else {
      EXPECT_EQ(run.exit_code, 130) << run.err;
      EXPECT_EQ(Setting("Korrfaktor2"), "2.5");  // the file made at start-up, not rewritten
    }
  }
}

// The icon group's sizes, and each icon image checked against the window's own drawing: 256
// px as PNG, the others as 32-bit bitmaps (bottom row first) of the same pixels.
std::vector<int> IconSizes(const PeFile& pe, const std::string& file) {
  std::vector<int> sizes;
  const std::vector<const PeResource*> groups = pe.Of(14);
  if (groups.size() != 1) {
    ADD_FAILURE() << file << ": " << groups.size() << " icon groups";
    return sizes;
  }
  const std::string& group = groups[0]->bytes;
  const auto byte = [&](size_t at) { return at < group.size() ? uint8_t(group[at]) : 0u; };
  const unsigned count = byte(4) | byte(5) << 8;
  for (unsigned i = 0; i < count; ++i) {
    const size_t entry = 6 + 14 * i;
    const int size = byte(entry) == 0 ? 256 : byte(entry);
    const unsigned id = byte(entry + 12) | byte(entry + 13) << 8;
    sizes.push_back(size);
    const PeResource* image = nullptr;
    for (const PeResource* icon : pe.Of(3)) {
      if (icon->id == id) image = icon;
    }
    if (image == nullptr) {
      ADD_FAILURE() << file << ": no image for the " << size << " px icon";
      continue;
    }
    if (size == 256) {
      EXPECT_EQ(image->bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << file;
      continue;
    }
    const std::vector<uint32_t> drawn = IconArgb(size);
    bool same = image->bytes.size() >= 40 + drawn.size() * 4;
    for (int y = 0; y < size && same; ++y) {
      for (int x = 0; x < size && same; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, image->bytes.data() + 40 + 4 * ((size - 1 - y) * size + x), 4);
        same = pixel == drawn[static_cast<size_t>(y) * size + x];
      }
    }
    EXPECT_TRUE(same) << file << ": the " << size << " px icon is not the window's drawing";
  }
  return sizes;
}

TEST_F(WindowsBuild, ProgramFilesSayWhatTheyAreAndCarryNoBuildMachine) {
  const struct {
    const char* file;
    int subsystem;  // 2 the GUI, 3 the console
    const char* description;
  } programs[] = {
      {"fqm.exe", 2, "fqm, the scalar network tester's program"},
      {"fqm.com", 3, "fqm from a command prompt (starts fqm.exe and waits)"},
  };
  for (const auto& program : programs) {
    const std::string path = build_ + "/" + program.file;
    const PeFile pe = ReadPeFile(path);
    ASSERT_TRUE(pe.valid) << path;
    EXPECT_EQ(pe.subsystem, program.subsystem) << program.file;
    // Stripped: no debug sections (their long names come as "/N" string-table references).
    for (const std::string& section : pe.sections) {
      EXPECT_TRUE(section.rfind(".debug", 0) != 0 && section.rfind('/', 0) != 0)
          << program.file << ": " << section;
    }
    const std::vector<const PeResource*> manifests = pe.Of(24);
    ASSERT_EQ(manifests.size(), 1u) << program.file;
    EXPECT_EQ(manifests[0]->id, 1u) << program.file;
    for (const char* wanted :
         {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "PerMonitorV2",
          "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "true</longPathAware>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>", "level=\"asInvoker\""}) {
      EXPECT_NE(manifests[0]->bytes.find(wanted), std::string::npos) << program.file << wanted;
    }
    const std::vector<const PeResource*> versions = pe.Of(16);
    ASSERT_EQ(versions.size(), 1u) << program.file;
    for (const std::string& text :
         {std::string("ProductName"), std::string("ProductVersion"), std::string(FQM_VERSION),
          std::string(program.file), std::string(program.description),
          std::string("GNU General Public License, version 2 or later")}) {
      EXPECT_NE(versions[0]->bytes.find(Utf16(text)), std::string::npos)
          << program.file << ": " << text;
    }
    EXPECT_EQ(IconSizes(pe, program.file),
              (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 96, 128, 256}));
    const std::string bytes = ReadFile(path);
    for (const std::string& machine_path :
         {std::string(FQM_SOURCE_DIR), build_, std::filesystem::canonical(build_).string()}) {
      EXPECT_EQ(bytes.find(machine_path), std::string::npos) << program.file << machine_path;
    }
  }
}

TEST_F(WindowsBuild, ConsoleCompanionWaitsAndHandsOnOutputAndExitCode) {
  const struct {
    const char* program;
    std::vector<std::string> args;
    int code;
    const char* out;  // what standard output begins with
    const char* err;  // what standard error holds
  } cases[] = {
      {"fqm.com", {"/?"}, 0, "Usage: fqm", ""},
      {"fqm.com", {"-?"}, 0, "Usage: fqm", ""},
      {"fqm.exe", {"/?"}, 0, "Usage: fqm", ""},
      {"fqm.com", {"--version"}, 0, "fqm " FQM_VERSION, ""},
      {"fqm.com", {"--bogus"}, 64, "", "fqm: unknown option --bogus (try --help)"},
      {"fqm.com", {"/help"}, 64, "", "options start with --"},
      {"fqm.exe", {"/S"}, 64, "", "options start with --"},
      {"fqm.com", {"--headless", "--com2", "COM199"}, 69, "", "cannot open COM199"},
  };
  for (const auto& c : cases) {
    const RunResult run = Windows(c.args, {}, c.program);
    EXPECT_EQ(run.exit_code, c.code) << c.program << " " << c.args[0] << ": " << run.err;
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << c.program << " " << c.args[0] << ": " << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.program << " " << c.args[0];
    EXPECT_FALSE(Exists("fqm.cfg")) << c.args[0];
    EXPECT_FALSE(Exists("help.cfg")) << c.args[0];
  }
  // A whole session through the companion leaves what fqm.exe leaves.
  const RunResult run = Windows({"--headless", "--keys", "SIf10500000<Enter>I"}, {}, "fqm.com");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Levels("fqm1.dat").size(), 200u);
  EXPECT_EQ(Setting("Startfrequenz"), "10500000");
}

TEST_F(WindowsBuild, LongConfigurationNamesAreSavedAsOnTheLinuxBuild) {
  // 251 characters and ".cfg" are the longest name the program takes.
  for (const size_t length : {245u, 250u, 251u}) {
    const std::string name(length, 'n');
    TempDir linux_dir;
    for (int run = 0; run < 2; ++run) {  // made, then rewritten
      const std::vector<std::string> args = {"--headless", "--keys", run == 0 ? "I" : "uI", name};
      const RunResult reference = Linux(args, linux_dir.path());
      ASSERT_EQ(reference.exit_code, 0) << length << reference.err;
      const RunResult windows = Windows(args);
      EXPECT_EQ(windows.exit_code, 0) << length << ": " << windows.err;
      EXPECT_EQ(windows.err.find("file not found"), std::string::npos) << windows.err;
      EXPECT_EQ(File(name + ".cfg"), ReadFile(linux_dir.File(name + ".cfg"))) << length;
    }
    // Nothing left beside it.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().rfind(".", 0) == 0) ++files;
    }
    EXPECT_EQ(files, 0u) << length;
    std::filesystem::remove(dir_.File(name + ".cfg"));
  }
}

// In a folder whose path has 300 characters the notes and reports name it whole: the saved
// trace's note, and a run-time error's path.
TEST_F(WindowsBuild, AFolderOf300CharactersIsShownWhole) {
  std::string folder = dir_.path();
  for (const char letter : {'a', 'b', 'c'}) {
    folder += "/" + std::string(100, letter);
  }
  std::filesystem::create_directories(folder);
  ASSERT_GE(folder.size(), 300u);
  const std::string windows_folder = "Z:" + std::regex_replace(folder, std::regex("/"), "\\");
  // Entered by the program itself (a process that wine starts in a folder that long starts in
  // its Windows folder instead).
  const RunResult saved = Windows({"--headless", "--folder", windows_folder, "--keys", "I"});
  EXPECT_EQ(saved.exit_code, 0) << saved.err;
  const std::string said = std::regex_replace(saved.err, std::regex("\r"), "");
  EXPECT_NE(said.find("fqm: saved fqm1.dat in " + windows_folder + "\n"), std::string::npos)
      << saved.err;
  EXPECT_TRUE(std::filesystem::exists(folder + "/fqm1.dat"));
  // A folder where the configuration file should be: run-time error 5, naming it in full.
  std::filesystem::create_directory(folder + "/blocked.cfg");
  const RunResult refused =
      Windows({"--headless", "--folder", windows_folder, "--keys", "Q", "blocked"});
  EXPECT_EQ(refused.exit_code, 5) << refused.err;
  EXPECT_NE(refused.err.find(" " + windows_folder + "\\blocked.cfg)"), std::string::npos)
      << refused.err;
}

// A folder for LOCPATH with the German locale, made once for the tests (wine takes the user's
// language, and the encoding of the host's file names, from a locale the host has).
std::string GermanLocale() {
  static TempDir folder;
  static const bool made = [] {
    const RunResult run = RunProgram(
        "/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", folder.File("de_DE.UTF-8")}, {});
    EXPECT_EQ(run.exit_code, 0) << "the German locale cannot be made: " << run.err;
    return run.exit_code == 0;
  }();
  return made ? folder.path() : "";
}

// A German user (wine takes the UI language from LANG) reads the program's own texts in German,
// others in English.
TEST_F(WindowsBuild, TheUsersLanguagePicksTheTexts) {
  RunOptions german;
  german.env = {"LANG=de_DE.UTF-8", "LOCPATH=" + GermanLocale()};
  german.unset_env = {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANGUAGE"};
  RunOptions english;
  english.env = {"LANG=C", "LC_ALL=C"};
  const RunResult help = Windows({"--help"}, german);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Aufruf: fqm [Maschinenoptionen] [NAME]", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("siehe LIESMICH.txt"), std::string::npos) << help.out;
  EXPECT_EQ(Windows({"--help"}, english).out.rfind("Usage: fqm [machine options] [NAME]", 0), 0u);

  const RunResult port = Windows({"--headless", "--com2", "COM199", "--keys", "Q"}, german);
  EXPECT_EQ(port.exit_code, 69);
  EXPECT_NE(
      port.err.find("fqm: COM2: COM199 kann nicht geöffnet werden: diesen Port gibt es nicht"),
      std::string::npos)
      << port.err;
  const RunResult saved = Windows({"--headless", "--keys", "I"}, german);
  EXPECT_EQ(saved.exit_code, 0) << saved.err;
  EXPECT_NE(saved.err.find("fqm: fqm1.dat gespeichert in "), std::string::npos) << saved.err;
  TempDir english_dir;
  english.cwd = english_dir.path();
  const RunResult said = Windows({"--headless", "--keys", "I"}, english);
  EXPECT_NE(said.err.find("fqm: saved fqm1.dat in "), std::string::npos) << said.err;
}

// Ends the wine server of `prefix`, and with it wine's own processes there.
void EndWineServer(const std::string& prefix) {
  RunOptions options;
  options.env = {"WINEPREFIX=" + prefix};
  RunProgram(FindProgram("wineserver"), {"-k"}, options);
}

TEST_F(WindowsBuild, WindowShowsTheScreenAndItsCloseButtonEndsTheRunInOrder) {
  VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << display.why_not();
  // A wine of its own: wine's desktop, started with the first program, keeps the display it
  // found then, and the other tests' programs had none.
  const std::string prefix = build_ + "/wine-display";
  EndWineServer(prefix);
  TempDir linux_dir;
  ASSERT_EQ(
      Linux({"--headless", "--keys", "q", "--screenshot", "h.png"}, linux_dir.path()).exit_code, 0);
  const Image expected = ReadPng(linux_dir.File("h.png"));
  // The screen, with the note that the simulated tester answers over it.
  const std::vector<uint8_t> shown = WithSimBanner(PaletteIndices(expected));
  ASSERT_FALSE(shown.empty());
  Image window;
  RunOptions options;
  options.while_running = [&](int) {
    const std::string id = display.Xdotool({"search", "--onlyvisible", "--sync", "--name", "^fqm"});
    ASSERT_FALSE(id.empty());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::this_thread::sleep_for(100ms);
      if (display.PictureOfWindow(id, dir_.File("w.png"))) {
        window = ReadPng(dir_.File("w.png"));
        if (PaletteIndices(window) == shown) break;
      }
    }
    display.Xdotool({"windowfocus", "--sync", id});
    display.Xdotool({"type", "--delay", "20", "w20000"});
    display.Xdotool({"key", "Return"});
    display.Xdotool({"type", "S"});
    std::this_thread::sleep_for(300ms);
    display.RequestClose(id);
  };
  options.env = {"FQM_WINEPREFIX=" + prefix};
  const RunResult run = Windows({"--scale", "1"}, options);
  EndWineServer(prefix);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(window.width, 640);
  EXPECT_TRUE(PaletteIndices(window) == shown);
  EXPECT_EQ(Setting("Schrittweite"), "20000");
  EXPECT_EQ(Setting("Korrfaktor2"), "2.50");  // rewritten at the orderly exit
}

// The COM list is what wine offers: its SetupAPI knows no COM-port devices, so the list comes
// from the registry's SERIALCOMM map, one line per port there.
TEST_F(WindowsBuild, PortsListsTheComPortsWineOffers) {
  const RunResult map =
      RunProgram(build_ + "/wine-run", {"reg", "query", "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM"});
  std::vector<std::string> expected;
  std::istringstream lines(map.out);
  std::string device, type, port;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    if (words >> device >> type >> port && type == "REG_SZ") {
      if (!port.empty() && port.back() == '\r') port.pop_back();
      expected.push_back(port + ": ");
    }
  }
  const RunResult run = Windows({"--ports"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::istringstream listed(run.out);
  std::vector<std::string> ports;
  for (std::string line; std::getline(listed, line);) ports.push_back(line);
  if (expected.empty()) {
    EXPECT_EQ(ports, (std::vector<std::string>{"fqm: no serial ports found"}));
    return;
  }
  // Each port once, whatever their order.
  std::vector<std::string> names;
  for (const std::string& line : ports) names.push_back(line.substr(0, line.find(": ") + 2));
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected) << run.out;
}

// Under wine a display of 144 dpi (its LogPixels) stands in for 150 % scaling. What wine can
// show: the window, first sized at the largest whole multiple that fits, holds the picture
// whole and crisp in its real pixels, each framebuffer pixel a block of the Linux build's
// colour. (Wine stretches no program's bitmap whatever its awareness; real Windows does.)
TEST_F(WindowsBuild, WindowAt144DpiShowsThePictureCrispInItsRealPixels) {
  VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << display.why_not();
  const std::string prefix = build_ + "/wine-dpi144";
  RunOptions setup;
  setup.env = {"FQM_WINEPREFIX=" + prefix};
  for (const char* key : {"HKCU\\Control Panel\\Desktop",
                          "HKLM\\System\\CurrentControlSet\\Hardware Profiles\\Current\\"
                          "Software\\Fonts"}) {
    ASSERT_EQ(
        RunProgram(build_ + "/wine-run",
                   {"reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f"},
                   setup)
            .exit_code,
        0);
  }
  EndWineServer(prefix);
  TempDir linux_dir;
  ASSERT_EQ(
      Linux({"--headless", "--keys", "q", "--screenshot", "h.png"}, linux_dir.path()).exit_code, 0);
  const Image expected = ReadPng(linux_dir.File("h.png"));
  const std::vector<uint8_t> shown = WithSimBanner(PaletteIndices(expected));
  ASSERT_FALSE(shown.empty());
  Image window;
  bool crisp = false;
  RunOptions options;
  options.env = {"FQM_WINEPREFIX=" + prefix};
  options.while_running = [&](int) {
    const std::string id = display.WindowNamed("fqm \xE2\x80\x94", true, 30);
    ASSERT_FALSE(id.empty());
    for (int attempt = 0; attempt < 100 && !crisp; ++attempt) {
      std::this_thread::sleep_for(100ms);
      if (!display.PictureOfWindow(id, dir_.File("w.png"))) continue;
      window = ReadPng(dir_.File("w.png"));
      const int scale = window.width / 640;
      crisp = scale >= 1 && window.width == 640 * scale && window.height == 480 * scale;
      for (int y = 0; y < window.height && crisp; ++y) {
        for (int x = 0; x < window.width && crisp; ++x) {
          crisp = window.At(x, y) == PaletteColour(shown[(y / scale) * 640 + x / scale]);
        }
      }
    }
    display.RequestClose(id);
  };
  const RunResult run = Windows({}, options);
  EndWineServer(prefix);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(crisp) << "window " << window.width << " x " << window.height;
  // The largest whole multiple of 640 x 480 that fits the display's 1920 x 1080 with a frame.
  EXPECT_EQ(window.width, 1280);
}

// ClrScr in a console window of wine's own (started as a desktop start would, with a
// display): the Windows tests' console case runs there, where the console has its buffer.
TEST_F(WindowsBuild, ClearingTheConsoleKeepsItsScrollback) {
  VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << display.why_not();
  // A wine of its own, as each test with a display has: another's end would end this one.
  const std::string prefix = build_ + "/wine-console";
  EndWineServer(prefix);
  std::string report_path = "Z:" + dir_.File("console.xml");
  std::replace(report_path.begin(), report_path.end(), '/', '\\');
  RunOptions options;
  options.env = {"FQM_WINEPREFIX=" + prefix};
  const RunResult run =
      RunProgram(build_ + "/wine-run",
                 {"start", "/wait", "/unix", build_ + "/tests/fqm_tests.exe",
                  "--gtest_filter=Console.ClearingTakesTheWindowAndKeepsTheScrollback",
                  "--gtest_output=xml:" + report_path},
                 options);
  EndWineServer(prefix);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string report = File("console.xml");
  EXPECT_NE(report.find("tests=\"1\" failures=\"0\""), std::string::npos) << report;
  EXPECT_EQ(report.find("<skipped"), std::string::npos) << report;
}

// The visible top-level windows of `display`, by name.
std::vector<std::string> VisibleWindows(VirtualDisplay& display) {
  std::vector<std::string> names;
  std::string ids = display.Xdotool({"search", "--onlyvisible", "--name", "."});
  size_t start = 0;
  while (start < ids.size()) {
    size_t end = ids.find('\n', start);
    if (end == std::string::npos) end = ids.size();
    const std::string id = ids.substr(start, end - start);
    if (!id.empty()) names.push_back(display.Xdotool({"getwindowname", id}));
    start = end + 1;
  }
  return names;
}

TEST_F(WindowsBuild, DesktopStartOpensTheWindowAndNoConsole) {
  VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << display.why_not();
  const std::string prefix = build_ + "/wine-start";
  // As Explorer starts a program: `start`, which gives a console program a console window of
  // its own. fqm.com, a console program, shows that this would be seen.
  for (const char* program : {"fqm.exe", "fqm.com"}) {
    EndWineServer(prefix);
    std::vector<std::string> others;
    std::string window;
    RunOptions options;
    options.env = {"FQM_WINEPREFIX=" + prefix, "FQM_NO_MESSAGE_BOX=1"};
    options.while_running = [&](int) {
      window = display.WindowNamed("fqm \xE2\x80\x94", true, 30);
      if (window.empty()) return;
      std::this_thread::sleep_for(1s);  // a console window would be there by now
      for (const std::string& name : VisibleWindows(display)) {
        if (name.rfind("fqm \xE2\x80\x94", 0) != 0) others.push_back(name);
      }
      display.RequestClose(window);
    };
    const RunResult run =
        RunProgram(build_ + "/wine-run",
                   {"start", "/wait", "/unix", build_ + "/" + program, "--scale", "1"}, options);
    EndWineServer(prefix);
    EXPECT_EQ(run.exit_code, 0) << program << ": " << run.err;
    ASSERT_FALSE(window.empty()) << program;
    if (std::string(program) == "fqm.exe") {
      EXPECT_TRUE(others.empty()) << program << ": " << others.size() << " other windows, "
                                  << (others.empty() ? "" : others[0]);
    } else {
      EXPECT_FALSE(others.empty()) << program << ": the console window was not seen";
    }
  }
}

// The first file under `folder` whose path ends with `tail`, or "".
std::string FindUnder(const std::string& folder, const std::string& tail) {
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; it != end;
       it.increment(error)) {
    const std::string path = it->path().string();
    if (path.size() >= tail.size() &&
        path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
      return path;
  }
  return "";
}

TEST_F(WindowsBuild, InstallerPutsTheProgramForTheUserAndItsUninstallerTakesOnlyThatAway) {
  const std::string setup = build_ + "/fqm-" FQM_VERSION "-windows-x86_64-setup.exe";
  ASSERT_TRUE(std::filesystem::exists(setup)) << setup;
  // A wine of the test's own (its COM5 its own too), as a fresh Windows user's.
  const std::string prefix = build_ + "/wine-setup";
  EndWineServer(prefix);
  std::filesystem::remove_all(prefix);
  RunOptions in_prefix;
  in_prefix.env = {"FQM_WINEPREFIX=" + prefix};
  in_prefix.cwd = dir_.path();
  const std::string users = prefix + "/drive_c/users";
  const std::string key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\fqm";
  const RunResult installed =
      Windows({"/S"}, in_prefix, "fqm-" FQM_VERSION "-windows-x86_64-setup.exe");
  ASSERT_EQ(installed.exit_code, 0) << installed.err;

  // The program for this user alone, in %LOCALAPPDATA%\Programs\fqm.
  const std::string program = FindUnder(users, "/AppData/Local/Programs/fqm/fqm.exe");
  ASSERT_FALSE(program.empty());
  const std::string folder = std::filesystem::path(program).parent_path().string();
  for (const char* file : {"fqm.com", "uninstall.exe", "README.txt", "LICENSE.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + file)) << file;
  }
  EXPECT_EQ(ReadFile(program), ReadFile(build_ + "/fqm.exe"));
  const std::string readme = ReadFile(folder + "/README.txt");
  EXPECT_NE(readme.find("\r\n"), std::string::npos);
  EXPECT_EQ(std::count(readme.begin(), readme.end(), '\n'),
            std::count(readme.begin(), readme.end(), '\r'));
  // The Start menu entry runs it in the user's data folder.
  const std::string entry = FindUnder(users, "/Start Menu/Programs/fqm.lnk");
  ASSERT_FALSE(entry.empty());
  const ShellLink link = ReadShellLink(entry);
  ASSERT_TRUE(link.valid) << entry;
  EXPECT_EQ(link.arguments, "--data-folder");
  const std::string target_tail = "\\AppData\\Local\\Programs\\fqm\\fqm.exe";
  ASSERT_GE(link.target.size(), target_tail.size()) << link.target;
  EXPECT_EQ(link.target.substr(link.target.size() - target_tail.size()), target_tail);
  // The second entry asks for the tester's port first.
  const std::string chooser =
      FindUnder(users, "/Start Menu/Programs/fqm \u2013 choose the tester's port.lnk");
  ASSERT_FALSE(chooser.empty());
  const ShellLink chooser_link = ReadShellLink(chooser);
  ASSERT_TRUE(chooser_link.valid) << chooser;
  EXPECT_EQ(chooser_link.arguments, "--data-folder --choose-port");
  EXPECT_EQ(chooser_link.target, link.target);
  // Listed among the user's installed apps.
  const RunResult query = RunProgram(build_ + "/wine-run", {"reg", "query", key}, in_prefix);
  EXPECT_EQ(query.exit_code, 0) << query.err;
  for (const char* value :
       {"DisplayName", "UninstallString", "QuietUninstallString", "DisplayIcon"}) {
    EXPECT_NE(query.out.find(value), std::string::npos) << query.out;
  }

  // The installed program sweeps on COM5 as the built one does on Linux.
  TempDir linux_dir;
  {
    SimProcess sim({});
    const RunResult reference =
        Linux({"--headless", "--keys", "SI", "--com2", sim.path()}, linux_dir.path());
    ASSERT_EQ(reference.exit_code, 0) << reference.err;
  }
  {
    SimProcess sim({});
    WireCom(5, sim.path(), "wine-setup");
    const RunResult run = RunProgram(
        build_ + "/wine-run", {program, "--headless", "--keys", "SI", "--com2", "COM5"}, in_prefix);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(File("fqm1.dat"), ReadFile(linux_dir.File("fqm1.dat")));
  }
  // What the Start menu entry's run leaves in the data folder (under a name of its own).
  const RunResult data_run = RunProgram(
      build_ + "/wine-run", {program, "--data-folder", "--headless", "--keys", "SI", "setup-check"},
      in_prefix);
  ASSERT_EQ(data_run.exit_code, 0) << data_run.err;
  const std::string settings = FindUnder(users, "/setup-check.cfg");
  ASSERT_FALSE(settings.empty());
  EXPECT_EQ(settings.find(folder), std::string::npos) << settings;
  std::vector<std::pair<std::string, std::string>> data;
  for (const std::string& file :
       {settings, std::filesystem::path(settings).parent_path().string() + "/fqm1.dat"}) {
    data.emplace_back(file, ReadFile(file));
  }

  // The uninstaller runs from a copy of itself and ends at once: its work is awaited.
  const RunResult removed =
      RunProgram(build_ + "/wine-run", {folder + "/uninstall.exe", "/S"}, in_prefix);
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  for (int wait = 0; wait < 300 && std::filesystem::exists(folder); ++wait) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
  EXPECT_FALSE(std::filesystem::exists(entry)) << entry;
  EXPECT_FALSE(std::filesystem::exists(chooser)) << chooser;
  EXPECT_NE(RunProgram(build_ + "/wine-run", {"reg", "query", key}, in_prefix).exit_code, 0);
  for (const auto& [path, content] : data) {
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(ReadFile(path), content) << path;
  }
  EndWineServer(prefix);
}

// What stands for a file's content in a comparison: its size and a hash.
std::string Fingerprint(const std::string& content) {
  return std::to_string(content.size()) + ":" + std::to_string(std::hash<std::string>{}(content));
}

// The files of folder `folder` (not its folders), by name, each by its fingerprint.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = Fingerprint(ReadFile(entry.path()));
    }
  }
  return files;
}

// The program the installer put in wine prefix `prefix` ("" when it is not there), its folder,
// and that folder as the programs under wine name it.
struct InstallFolder {
  std::string program, path, windows;
};
InstallFolder FindInstallFolder(const std::string& prefix) {
  const std::string program =
      FindUnder(prefix + "/drive_c/users", "/AppData/Local/Programs/fqm/fqm.exe");
  if (program.empty()) return {};
  const std::string folder = std::filesystem::path(program).parent_path().string();
  return {program, folder,
          "C:" + std::regex_replace(folder.substr((prefix + "/drive_c").size()), std::regex("/"),
                                    "\\")};
}

// An installer of version `version` whose files differ from this build's (each carries the
// version at its end, which the programs run with as well), made by makensis as the build
// makes its own, in `dir`; the fingerprints of its files, by name, in `files`.
std::string OtherInstaller(const std::string& build, const std::string& version,
                           const std::string& dir, std::map<std::string, std::string>& files) {
  const std::string stage = dir + "/stage-" + version;
  std::filesystem::create_directories(stage);
  const std::string built = build + "/zip/fqm-" FQM_VERSION "-windows";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(built, error)) {
    const std::string name = entry.path().filename().string();
    const std::string content = ReadFile(entry.path()) + "\r\n" + version + "\r\n";
    WriteFile(stage + "/" + name, content);
    files[name] = Fingerprint(content);
  }
  const std::string setup = dir + "/setup-" + version + ".exe";
  const RunResult made =
      RunProgram(FindProgram("makensis"),
                 {"-V2", "-INPUTCHARSET", "UTF8", "-DVERSION=" + version, "-DSTAGE=" + stage,
                  "-DICON=" + build + "/windows/fqm.ico", "-DOUTFILE=" + setup, "-DSIZE_KB=1",
                  FQM_SOURCE_DIR "/packaging/windows/fqm.nsi"});
  EXPECT_EQ(made.exit_code, 0) << made.out << made.err;
  return setup;
}

// Upgrades and uninstalls meet a running fqm, a newer version installed and a file that
// cannot be put in place: each leaves the install whole, old or new, never a mix.
TEST_F(WindowsBuild, InstallerAndUninstallerNeverLeaveAMixedInstall) {
  if (FindProgram("makensis").empty()) GTEST_SKIP() << "no makensis";
  const std::string prefix = build_ + "/wine-upgrade";
  EndWineServer(prefix);
  std::filesystem::remove_all(prefix);
  RunOptions in_prefix;
  in_prefix.env = {"FQM_WINEPREFIX=" + prefix};
  in_prefix.cwd = dir_.path();
  const auto run = [&](const std::vector<std::string>& args) {
    return RunProgram(build_ + "/wine-run", args, in_prefix).exit_code;
  };
  const std::string key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\fqm";
  const auto installed_version = [&] {
    const RunResult query =
        RunProgram(build_ + "/wine-run", {"reg", "query", key, "/v", "DisplayVersion"}, in_prefix);
    std::smatch match;
    return std::regex_search(query.out, match, std::regex(R"(REG_SZ\s+(\S+))")) ? match[1].str()
                                                                                : "";
  };
  ASSERT_EQ(run({build_ + "/fqm-" FQM_VERSION "-windows-x86_64-setup.exe", "/S"}), 0);
  const InstallFolder installed_in = FindInstallFolder(prefix);
  ASSERT_FALSE(installed_in.program.empty());
  const std::string& program = installed_in.program;
  const std::string& folder = installed_in.path;
  const std::string& windows_folder = installed_in.windows;
  const std::map<std::string, std::string> first = FilesIn(folder);
  ASSERT_EQ(first.at("fqm.exe"), Fingerprint(ReadFile(build_ + "/fqm.exe")));
  ASSERT_TRUE(first.count("LIESMICH.txt"));
  std::map<std::string, std::string> newer_files, newest_files;
  const std::string newer = OtherInstaller(build_, "99.0.0", dir_.path(), newer_files);
  const std::string newest = OtherInstaller(build_, "99.1.0", dir_.path(), newest_files);

  {
    // The installed fqm runs (headless, for as long as the test needs it: the wine server's
    // end ends it).
    TempDir run_dir;
    RunOptions running = in_prefix;
    running.cwd = run_dir.path();
    std::thread fqm([&] {
      RunProgram(build_ + "/wine-run", {program, "--headless", "--keys", "<wait 600000>"}, running);
    });
    for (int i = 0; i < 300 && !std::filesystem::exists(run_dir.File("fqm.cfg")); ++i) {
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(std::filesystem::exists(run_dir.File("fqm.cfg")));
    // A silent upgrade ends with 2 and changes nothing.
    EXPECT_EQ(run({newer, "/S"}), 2);
    EXPECT_EQ(FilesIn(folder), first);
    EXPECT_EQ(installed_version(), FQM_VERSION);
    // So does a silent uninstall: waited for (it runs in place), and started as the system's
    // list of apps starts it (from a copy of itself, ended at once).
    EXPECT_EQ(run({folder + "/uninstall.exe", "/S", "_?=" + windows_folder}), 2);
    EXPECT_EQ(run({folder + "/uninstall.exe", "/S"}), 0);
    std::this_thread::sleep_for(5s);  // the copy's time to do what it would
    EXPECT_EQ(FilesIn(folder), first);
    EXPECT_EQ(installed_version(), FQM_VERSION);
    EXPECT_FALSE(FindUnder(prefix + "/drive_c/users", "/Start Menu/Programs/fqm.lnk").empty());
    EndWineServer(prefix);
    fqm.join();
  }

  // With fqm ended, the upgrade puts every new file in place, and leaves nothing of its work.
  EXPECT_EQ(run({newer, "/S"}), 0);
  std::map<std::string, std::string> upgraded = FilesIn(folder);
  ASSERT_TRUE(upgraded.count("uninstall.exe"));
  upgraded.erase("uninstall.exe");
  EXPECT_EQ(upgraded, newer_files);
  EXPECT_FALSE(std::filesystem::exists(folder + "/.new"));
  EXPECT_EQ(installed_version(), "99.0.0");
  const std::map<std::string, std::string> second = FilesIn(folder);

  // This build's installer over the newer version: refused (silently: 3), nothing changed.
  EXPECT_EQ(run({build_ + "/fqm-" FQM_VERSION "-windows-x86_64-setup.exe", "/S"}), 3);
  EXPECT_EQ(FilesIn(folder), second);
  EXPECT_EQ(installed_version(), "99.0.0");

  // A file that cannot be put in place (a folder where its old one is to be kept): every file
  // goes back, and the install is the one before (4).
  std::filesystem::create_directories(folder + "/README.txt.old/in-the-way");
  EXPECT_EQ(run({newest, "/S"}), 4);
  EXPECT_EQ(FilesIn(folder), second);
  EXPECT_EQ(installed_version(), "99.0.0");
  std::filesystem::remove_all(folder + "/README.txt.old");
  EXPECT_EQ(run({newest, "/S"}), 0);
  upgraded = FilesIn(folder);
  upgraded.erase("uninstall.exe");
  EXPECT_EQ(upgraded, newest_files);
  EndWineServer(prefix);
}

// For a German user the installer is German: its Start menu entry that asks for the port has
// a German name (and goes with the uninstall), and the German README is there.
TEST_F(WindowsBuild, InstallerSpeaksGermanToAGermanUser) {
  const std::string prefix = build_ + "/wine-german";
  EndWineServer(prefix);
  std::filesystem::remove_all(prefix);
  RunOptions in_prefix;
  in_prefix.env = {"FQM_WINEPREFIX=" + prefix, "LANG=de_DE.UTF-8", "LOCPATH=" + GermanLocale()};
  in_prefix.unset_env = {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANGUAGE"};
  in_prefix.cwd = dir_.path();
  ASSERT_EQ(RunProgram(build_ + "/wine-run",
                       {build_ + "/fqm-" FQM_VERSION "-windows-x86_64-setup.exe", "/S"}, in_prefix)
                .exit_code,
            0);
  const std::string users = prefix + "/drive_c/users";
  const std::string program = FindUnder(users, "/AppData/Local/Programs/fqm/fqm.exe");
  ASSERT_FALSE(program.empty());
  const std::string folder = std::filesystem::path(program).parent_path().string();
  EXPECT_NE(ReadFile(folder + "/LIESMICH.txt").find("Zwei Wege, es zu bekommen"),
            std::string::npos);
  const std::string chooser =
      FindUnder(users, "/Start Menu/Programs/fqm \u2013 Port des Testers w\u00e4hlen.lnk");
  ASSERT_FALSE(chooser.empty());
  EXPECT_EQ(ReadShellLink(chooser).arguments, "--data-folder --choose-port");
  EXPECT_TRUE(
      FindUnder(users, "/Start Menu/Programs/fqm \u2013 choose the tester's port.lnk").empty());
  EXPECT_EQ(
      RunProgram(build_ + "/wine-run", {folder + "/uninstall.exe", "/S"}, in_prefix).exit_code, 0);
  for (int wait = 0; wait < 300 && std::filesystem::exists(folder); ++wait) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(std::filesystem::exists(chooser));
  EndWineServer(prefix);
}

// Interactively, the uninstaller asks for a running fqm to be closed: Cancel ends it with 2 and
// nothing removed; Retry once fqm has ended uninstalls.
TEST_F(WindowsBuild, UninstallerAsksForARunningFqmToBeClosed) {
  VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << display.why_not();
  const std::string prefix = build_ + "/wine-interactive";
  EndWineServer(prefix);
  std::filesystem::remove_all(prefix);
  RunOptions in_prefix;
  in_prefix.env = {"FQM_WINEPREFIX=" + prefix, "DISPLAY=" + display.name()};
  in_prefix.cwd = dir_.path();
  ASSERT_EQ(RunProgram(build_ + "/wine-run",
                       {build_ + "/fqm-" FQM_VERSION "-windows-x86_64-setup.exe", "/S"}, in_prefix)
                .exit_code,
            0);
  const InstallFolder installed_in = FindInstallFolder(prefix);
  ASSERT_FALSE(installed_in.program.empty());
  const std::string& program = installed_in.program;
  const std::string& folder = installed_in.path;
  const std::string& windows_folder = installed_in.windows;
  const std::map<std::string, std::string> installed = FilesIn(folder);
  const std::string title = "fqm " FQM_VERSION " Uninstall";
  const auto windows = [&] {
    int count = 0;
    for (const std::string& name : VisibleWindows(display)) count += name.rfind(title, 0) == 0;
    return count;
  };
  const auto await_windows = [&](int count) {
    for (int i = 0; i < 300 && windows() != count; ++i) std::this_thread::sleep_for(100ms);
    return windows() == count;
  };
  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "retry" : "cancel");
    // fqm runs for a while, and ends by itself (sooner where the test retries after it).
    TempDir run_dir;
    RunOptions running = in_prefix;
    running.cwd = run_dir.path();
    std::thread fqm([&] {
      RunProgram(build_ + "/wine-run",
                 {program, "--headless", "--keys", retry ? "<wait 8000>" : "<wait 20000>"},
                 running);
    });
    for (int i = 0; i < 300 && !std::filesystem::exists(run_dir.File("fqm.cfg")); ++i) {
      std::this_thread::sleep_for(100ms);
    }
    RunOptions asked = in_prefix;
    asked.timeout_seconds = 120;
    asked.while_running = [&](int) {
      if (!await_windows(1)) return;  // the confirmation page
      display.Xdotool({"key", "Return"});
      if (!await_windows(2)) return;  // the question
      if (!retry) {
        display.Xdotool({"key", "Escape"});
        return;
      }
      fqm.join();
      display.Xdotool({"key", "Return"});
      if (!await_windows(1)) return;
      std::this_thread::sleep_for(2s);  // the uninstall done, its page says so
      display.Xdotool({"key", "Return"});
    };
    const RunResult run = RunProgram(build_ + "/wine-run",
                                     {folder + "/uninstall.exe", "_?=" + windows_folder}, asked);
    if (retry) {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_FALSE(std::filesystem::exists(program));
    } else {
      EXPECT_EQ(run.exit_code, 2) << run.err;
      EXPECT_EQ(FilesIn(folder), installed);
    }
    if (fqm.joinable()) fqm.join();
  }
  EndWineServer(prefix);
}

}  // namespace
