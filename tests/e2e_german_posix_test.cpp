// SPDX-License-Identifier: GPL-2.0-or-later
// The stand-in's texts in German for a German user, through the real program: --help, a port
// that cannot be opened (with the operating system's own words in German), the access advice,
// a saved trace's note, the port chooser's question in the window; English for every other
// language; and the files a German run writes
// are byte for byte those of an English one. The German locale is made for the tests in a
// folder of their own (LOCPATH), so that they need no locale installed for the whole machine.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/dos/cp437.h"
#include "platform/video/font_data.h"
#include "support/device_tree.h"
#include "support/end_to_end.h"
#include "support/network_peers.h"
#include "support/window_session.h"

namespace {

// A folder for LOCPATH with the German locale, made once.
std::string GermanLocale(std::string& error) {
  static TempDir* folder = nullptr;
  static std::string made_error;
  if (folder == nullptr) {
    folder = new TempDir;  // for the whole run: other users' runs read it too
    chmod(folder->path().c_str(), 0755);
    const RunResult made = RunProgram(
        "/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", folder->File("de_DE.UTF-8")}, {});
    if (made.exit_code != 0) made_error = "localedef: " + made.out + made.err;
  }
  error = made_error;
  return folder->path();
}

class German : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    std::string error;
    locales_ = GermanLocale(error);
    ASSERT_EQ(error, "") << "the German locale could not be made (the package locales is needed)";
  }
  // The environment of a user whose settings are `settings` (LANG=..., LC_ALL=..., ...); none
  // of the language variables is inherited.
  RunOptions Speaking(std::vector<std::string> settings, RunOptions options = {}) {
    options.unset_env = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "LC_CTYPE", "LC_NUMERIC"};
    options.env.push_back("LOCPATH=" + locales_);
    options.env.insert(options.env.end(), settings.begin(), settings.end());
    return options;
  }
  RunOptions InGerman(RunOptions options = {}) {
    return Speaking({"LANG=de_DE.UTF-8"}, std::move(options));
  }

  std::string locales_;
};

TEST_F(German, HelpIsGermanForAGermanUserAndEnglishForEveryOtherLanguage) {
  const RunResult english = Fqm({"--help"}, Speaking({"LANG=C"}));
  ASSERT_EQ(english.exit_code, 0);
  ASSERT_EQ(english.out.rfind("Usage: fqm [machine options] [NAME]\n", 0), 0u) << english.out;
  const struct {
    std::vector<std::string> settings;
    bool german;
  } cases[] = {
      {{"LANG=de_DE.UTF-8"}, true},
      {{"LC_ALL=de_DE.UTF-8"}, true},
      {{"LC_MESSAGES=de_DE.UTF-8"}, true},
      {{"LANG=de_DE.UTF-8", "LANGUAGE=de"}, true},
      {{"LANG=de_DE.UTF-8", "LC_MESSAGES=C"}, false},
      {{"LANG=de_DE.UTF-8", "LC_ALL=C"}, false},
      {{"LANG=de_DE.UTF-8", "LANGUAGE=en"}, false},
      {{}, false},
      {{"LANG=fr_FR.UTF-8"}, false},  // no such locale here: the program's own English
  };
  for (const auto& c : cases) {
    std::string name;
    for (const std::string& setting : c.settings) name += setting + " ";
    const RunResult run = Fqm({"--help"}, Speaking(c.settings));
    EXPECT_EQ(run.exit_code, 0) << name;
    if (c.german) {
      EXPECT_EQ(run.out.rfind("Aufruf: fqm [Maschinenoptionen] [NAME]\n", 0), 0u)
          << name << run.out;
      EXPECT_NE(run.out.find("Rückgabewert: 0, wenn das Programm geordnet endete"),
                std::string::npos)
          << name;
    } else {
      EXPECT_EQ(run.out, english.out) << name;
    }
  }
}

TEST_F(German, APortThatCannotBeOpenedIsSaidInGermanWithTheSystemsOwnWords) {
  const std::string missing = dir_.File("ttyUSB7");
  const RunResult run = Fqm({"--com2", missing, "--keys", "<Esc>"}, InGerman());
  EXPECT_EQ(run.exit_code, 69);
  EXPECT_EQ(run.err, "fqm: COM2: " + missing +
                         " kann nicht geöffnet werden: Datei oder Verzeichnis nicht gefunden\n");
  const RunResult english = Fqm({"--com2", missing, "--keys", "<Esc>"}, Speaking({"LANG=C"}));
  EXPECT_EQ(english.exit_code, 69);
  EXPECT_EQ(english.err, "fqm: COM2: cannot open " + missing + ": No such file or directory\n");
}

// What the user gave that is no wiring, a network line that cannot be had, a start without a
// display: each said word for word, in English and in German.
TEST_F(German, RefusedWiringsAndAMissingDisplayAreSaidInBothLanguages) {
  // "RAW" stands for a raw server that takes each run's connection only to close it.
  const std::string raw = "RAW";
  const struct {
    std::vector<std::string> args;
    int code;
    std::string english;
    std::string german;
  } cases[] = {
      {{"--com2", "COM1"},
       64,
       "fqm: --com2: COM1 is the emulated PC's own port name, not a host device: give a device "
       "path (/dev/ttyUSB0, ...), a network line (tcp:HOST:PORT, rfc2217://HOST:PORT) or sim\n",
       "fqm: --com2: COM1 ist der Portname des nachgebildeten PCs, kein Gerät des Rechners: "
       "einen Gerätepfad (/dev/ttyUSB0, ...), eine Netzwerkleitung (tcp:HOST:PORT, "
       "rfc2217://HOST:PORT) oder sim angeben\n"},
      {{"--com2", "rfc2217:h:80"},
       64,
       "fqm: --com2: rfc2217:h:80: a network line is tcp:HOST:PORT or rfc2217://HOST:PORT\n",
       "fqm: --com2: rfc2217:h:80: eine Netzwerkleitung ist tcp:HOST:PORT oder "
       "rfc2217://HOST:PORT\n"},
      {{"--com2", "tcp:h:0"},
       64,
       "fqm: --com2: tcp:h:0: the port is a number from 1 to 65535\n",
       "fqm: --com2: tcp:h:0: der Port ist eine Zahl von 1 bis 65535\n"},
      {{"--com2", "tcp:h:70000"},
       64,
       "fqm: --com2: tcp:h:70000: \"h:70000\": the port is a number up to 65535\n",
       "fqm: --com2: tcp:h:70000: \"h:70000\": der Port ist eine Zahl bis 65535\n"},
      {{"--com2", raw, "--keys", "q"},
       69,
       "fqm: COM2: " + raw +
           ": the server took the connection and closed it (does it serve another client?)\n",
       "fqm: COM2: " + raw +
           ": der Server nahm die Verbindung an und schloss sie (bedient er einen anderen "
           "Client?)\n"},
      {{"--com2", "sim", "--keys", "q"},
       0,
       "fqm: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless\n",
       "fqm: keine Anzeige (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt): läuft ohne "
       "Fenster\n"},
  };
  // Without --headless, the window is looked for: on no display at all. The texts come back
  // with the server's address as "RAW".
  const auto run = [this](std::vector<std::string> args, RunOptions options) {
    TestTcpServer closing([](pc::NetSocket&) {});
    const std::string address = closing.Address(false);
    for (std::string& arg : args) {
      if (arg == "RAW") arg = address;
    }
    options.cwd = dir_.path();
    options.env.insert(options.env.end(),
                       {"FQM_NO_MESSAGE_BOX=1", "FQM_DEVICE_ROOT=" + dir_.File(".no-devices"),
                        "XDG_CONFIG_HOME=" + dir_.File(".config")});
    options.unset_env.insert(options.unset_env.end(),
                             {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    RunResult result = RunProgram(FQM_BINARY, args, options);
    for (size_t at; (at = result.err.find(address)) != std::string::npos;)
      result.err.replace(at, address.size(), "RAW");
    return result;
  };
  for (const auto& c : cases) {
    const RunResult english = run(c.args, Speaking({"LANG=C"}));
    EXPECT_EQ(english.exit_code, c.code) << english.err;
    EXPECT_EQ(english.err, c.english);
    const RunResult german = run(c.args, InGerman());
    EXPECT_EQ(german.exit_code, c.code) << german.err;
    EXPECT_EQ(german.err, c.german);
  }
}

TEST_F(German, TheAccessAdviceIsGermanAndThePortListStaysAsProgramsReadIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no group dialout";
  PtyDevice device(Level(100));
  ASSERT_EQ(chown(device.path().c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(chmod(device.path().c_str(), 0660), 0);
  DeviceTree tree;
  chmod(tree.root().c_str(), 0755);
  const std::string id = tree.AddUsbSerial("ttyUSB0", "1-2", "1a86:7523", "QinHeng", "CH340", "0",
                                           "ch341", device.path());
  // The user's copy of the program has the build's catalogs beside it, as the build's has.
  std::filesystem::copy(FQM_BUILD_DIR "/locale", dir_.File("locale"),
                        std::filesystem::copy_options::recursive);
  RunOptions as_user;
  as_user.env.push_back("FQM_DEVICE_ROOT=" + tree.root());
  as_user.uid = 65534;

  const RunResult opened = Fqm({"--com2", id, "--keys", "<Esc>"}, InGerman(as_user));
  EXPECT_EQ(opened.exit_code, 69);
  EXPECT_NE(opened.err.find(id +
                            " kann nicht geöffnet werden: Keine Berechtigung: Benutzer nobody "
                            "darf " +
                            tree.Node("ttyUSB0") +
                            " nicht öffnen: die Gruppe dialout darf es; den Benutzer mit `sudo "
                            "adduser nobody dialout` in sie aufnehmen, dann ab- und wieder "
                            "anmelden"),
            std::string::npos)
      << opened.err;

  const RunResult german = Fqm({"--ports"}, InGerman(as_user));
  const RunResult english = Fqm({"--ports"}, Speaking({"LANG=C"}, as_user));
  EXPECT_EQ(german.exit_code, 0);
  EXPECT_EQ(german.out, english.out);
  EXPECT_NE(german.out.find("; user nobody may not open"), std::string::npos) << german.out;
}

TEST_F(German, ASavedTraceIsSaidInGerman) {
  const RunResult run = Fqm({"--keys", "I"}, InGerman());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "fqm: fqm1.dat gespeichert in " +
                         std::filesystem::canonical(dir_.path()).string() + "\n");
}

// LC_ALL names every category, numbers among them: the program's files and its screen's console
// text stay those of an English run all the same.
TEST_F(German, AGermanRunWritesTheSameFilesByteForByte) {
  PtyDevice device(Level(140));
  TempDir english_dir;
  const std::string config = ConfigWith(10000000, 10100000, 500);
  WriteFile(dir_.File("fqm.cfg"), config);
  WriteFile(english_dir.File("fqm.cfg"), config);
  const std::vector<std::string> args = {"--com2", device.path(), "--keys", "SPI"};
  RunOptions german_run = Speaking({"LC_ALL=de_DE.UTF-8"});
  const RunResult german = Fqm(args, german_run);
  RunOptions english_run = Speaking({"LANG=C"});
  english_run.cwd = english_dir.path();
  const RunResult english = Fqm(args, english_run);
  ASSERT_EQ(german.exit_code, 0) << german.err;
  ASSERT_EQ(english.exit_code, 0) << english.err;
  EXPECT_EQ(german.out, english.out);
  EXPECT_EQ(File("fqm.cfg"), ReadFile(english_dir.File("fqm.cfg")));
  ASSERT_TRUE(Exists("fqm1.dat"));
  EXPECT_EQ(File("fqm1.dat"), ReadFile(english_dir.File("fqm1.dat")));
  EXPECT_NE(File("fqm1.dat").find("10000000;"), std::string::npos);
}

// Whether the chooser's cells from `column` on in text row `row` show `cp437` in `ink` (on any
// paper), glyph for glyph.
bool ShowsCells(const std::vector<uint8_t>& frame, int column, int row, const std::string& cp437,
                uint8_t ink) {
  for (size_t i = 0; i < cp437.size(); ++i) {
    const uint8_t* glyph = pc::kBitmapFont[static_cast<uint8_t>(cp437[i])];
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool set = (glyph[y / 2] & (0x80 >> x)) != 0;
        const size_t at = static_cast<size_t>((row * 16 + y) * 640 + (column + i) * 8 + x);
        if ((frame[at] == ink) != set) return false;
      }
    }
  }
  return true;
}

class GermanChooser : public WindowOnDisplay {};

TEST_F(GermanChooser, AsksWhereTheTesterIsInGerman) {
  std::string error;
  const std::string locales = GermanLocale(error);
  ASSERT_EQ(error, "");
  DeviceTree tree;
  PtyDevice device(Level(150));
  tree.AddUsbSerial("ttyUSB0", "1-2", "1a86:7523", "QinHeng", "CH340", "0", "ch341", device.path());
  const std::vector<std::string> env = {"FQM_DEVICE_ROOT=" + tree.root(),
                                        "XDG_CONFIG_HOME=" + dir_.File(".config"),
                                        "FQM_NO_MESSAGE_BOX=1",
                                        "LOCPATH=" + locales,
                                        "LANG=de_DE.UTF-8",
                                        "LC_ALL=",
                                        "LC_MESSAGES=",
                                        "LANGUAGE="};
  const RunResult run = Fqm(
      {"--scale", "1", "--keys", "<shot chooser.png><Esc>"},
      [&](int, const std::string&) {
        for (int i = 0; i < 500 && !std::filesystem::exists(dir_.File("chooser.png")); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        display_.Xdotool({"key", "q"});
      },
      env);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<uint8_t> shot = PaletteIndices(ReadPng(dir_.File("chooser.png")));
  ASSERT_EQ(shot.size(), 640u * 480u);
  bool lossy = false;
  const auto cp437 = [&lossy](const std::string& utf8) { return pc::Utf8ToCp437(utf8, lossy); };
  EXPECT_TRUE(
      ShowsCells(shot, 2, 2, cp437("An welchem Port steckt das Kabel des Netzwerktesters?"), 14));
  // The simulated tester's entry, the second, unmarked; the keys at the foot.
  EXPECT_TRUE(ShowsCells(shot, 4, 8, cp437("Simulator (ohne Hardware)"), 15));
  EXPECT_TRUE(
      ShowsCells(shot, 1, 29, "\x18\x19 " + cp437("PgUp PgDn: Auswahl  Enter/Klick: Nehmen"), 0));
  EXPECT_FALSE(lossy);
}

}  // namespace
