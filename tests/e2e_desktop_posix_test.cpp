// SPDX-License-Identifier: GPL-2.0-or-later
// fqm as a desktop program in a real window under Xvfb: its title and icon in the window system,
// the picture fitted into windows of other sizes and fullscreen, Alt with letters, and the message
// box that shows a report where no terminal would. Skipped where Xvfb, xdotool or ImageMagick
// are missing (fullscreen also needs openbox).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/graph.h"
#include "platform/video/icon.h"
#include "support/frame_probe.h"
#include "support/window_session.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

using namespace std::chrono_literals;

const char kDash[] = " \xE2\x80\x94 ";  // the em dash between the title's parts

class DesktopWindow : public WindowOnDisplay {
 protected:
  // The window's size as "WIDTHxHEIGHT".
  std::string SizeOf(const std::string& id) {
    const std::string geometry = display_.Xdotool({"getwindowgeometry", id});
    const size_t at = geometry.find("Geometry: ");
    return at == std::string::npos ? "" : geometry.substr(at + 10);
  }
  // The window's size, once it is `want` (for five seconds at most).
  std::string SizeBecomes(const std::string& id, const std::string& want) {
    std::string size;
    for (int attempt = 0; attempt < 100 && size != want; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(50ms);
      size = SizeOf(id);
    }
    return size;
  }
  // The window's name as xdotool reads it, once it is `want` (for five seconds at most).
  std::string NameBecomes(const std::string& id, const std::string& want) {
    std::string name;
    for (int attempt = 0; attempt < 100 && name != want; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(50ms);
      name = display_.Xdotool({"getwindowname", id});
    }
    return name;
  }
  // The pixels of the window that differ from the framebuffer `shot` fitted into `fit`, taken
  // until none do (for five seconds at most).
  int PictureOff(const std::string& id, const std::vector<uint8_t>& shot, int x, int y, int width,
                 int height) {
    int off = -1;
    for (int attempt = 0; attempt < 50 && off != 0; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(100ms);
      // The simulated tester answers: the window says so over the picture.
      off = PixelsOff(PictureOf(id), WithSimBanner(shot), x, y, width, height);
    }
    return off;
  }
  static bool ScreenIsUp(const std::vector<uint8_t>& s) {
    return ShowsText(s, 300, 420, "Wert : ", kSmallFont, 15) &&
           ShowsText(s, 160, 440, "10.000 Hz", kSmallFont, 15);
  }
};

TEST_F(DesktopWindow, TitleInUtf8IconAndAScreenshotSaysSo) {
  std::string net_name, net_type, legacy_type, legacy_read, noted, back, icon, icon_type, next;
  std::string traced;
  std::vector<uint8_t> shot;
  const std::string folder = std::filesystem::canonical(dir_.path()).string();
  const RunResult run = Fqm({"Messger\xC3\xA4t"}, [&](int, const std::string& id) {
    net_name = display_.Property(id, "_NET_WM_NAME", net_type);
    // The icon is set before the window is shown; the property is read once it is there.
    for (int attempt = 0; attempt < 50 && icon.empty(); ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(100ms);
      icon = display_.Property(id, "_NET_WM_ICON", icon_type);
    }
    display_.Property(id, "WM_NAME", legacy_type);
    legacy_read = display_.Xdotool({"getwindowname", id});
    shot = ShotWhen(ScreenIsUp);
    // One more F12: the title says which file it wrote, then shows the title again.
    next = "fqm-shot-" + std::to_string(shots_ + 1) + ".png";
    display_.Xdotool({"key", "F12"});
    noted = NameBecomes(id, std::string("fqm") + kDash + "saved " + next + " in " + folder);
    back = NameBecomes(id, legacy_read);
    // A trace saved with I is said the same way.
    display_.Xdotool({"key", "i"});
    traced = NameBecomes(id, std::string("fqm") + kDash + "saved fqm1.dat in " + folder);
    display_.Xdotool({"key", "Escape"});
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string title =
      std::string("fqm") + kDash + "Messger\xC3\xA4t.cfg" + kDash + "COM1: sim, COM2: sim";
  EXPECT_EQ(net_type, "UTF8_STRING");
  EXPECT_EQ(net_name, title);
  // WM_NAME in one of the encodings that every client reads, and read back as the same title.
  EXPECT_TRUE(legacy_type == "COMPOUND_TEXT" || legacy_type == "STRING") << legacy_type;
  EXPECT_EQ(legacy_read, title);
  // The icon at the icon theme's sizes, each its width, height and 0xAARRGGBB pixels, each item
  // a long as Xlib hands them.
  EXPECT_EQ(icon_type, "CARDINAL");
  std::vector<uint32_t> items(icon.size() / sizeof(long));
  for (size_t i = 0; i < items.size(); ++i) {
    long item = 0;
    std::memcpy(&item, icon.data() + i * sizeof(long), sizeof(long));
    items[i] = static_cast<uint32_t>(item);
  }
  std::vector<uint32_t> want;
  for (const uint32_t size : {16, 32, 48, 64, 128, 256}) {
    want.insert(want.end(), {size, size});
    const std::vector<uint32_t> pixels = IconArgb(static_cast<int>(size));
    want.insert(want.end(), pixels.begin(), pixels.end());
  }
  EXPECT_TRUE(items == want) << "an icon of " << items.size() << " items";
  // The screen names the file in code page 437: one glyph for the a with diaeresis.
  ASSERT_FALSE(shot.empty());
  EXPECT_TRUE(ShowsText(shot, 370, 20, "Messger\x84t.cfg", kDefaultFont, 15));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("Messger\xC3\xA4t.cfg")));
  // F12 said so in the title for a while, and on standard error.
  EXPECT_EQ(noted, std::string("fqm") + kDash + "saved " + next + " in " + folder);
  EXPECT_EQ(back, title);
  EXPECT_NE(run.err.find("fqm: saved " + next + " in " + folder + "\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(traced, std::string("fqm") + kDash + "saved fqm1.dat in " + folder);
  EXPECT_NE(run.err.find("fqm: saved fqm1.dat in " + folder + "\n"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir_.File("fqm1.dat")));
}

TEST_F(DesktopWindow, AltWithALetterIsNoLetter) {
  std::vector<uint8_t> shot;
  const RunResult run = Fqm({}, [&](int, const std::string&) {
    // Alt+U, Alt+S and Alt+Q are no commands; the plain U after them is one step up.
    display_.Xdotool({"key", "--delay", "50", "alt+u", "alt+u", "alt+s", "alt+q", "u"});
    shot = ShotWhen([](const std::vector<uint8_t>& s) {
      return ShowsText(s, 160, 420, "10.010.000 Hz", kSmallFont, 15);
    });
    display_.Xdotool({"key", "Escape"});
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(shot.empty()) << "the start line never showed 10.010.000 Hz";
  EXPECT_NE(ReadFile(dir_.File("fqm.cfg")).find("Startfrequenz=10010000\r\n"), std::string::npos);
}

// The window made smaller than 640 x 480, and larger by no whole multiple: the picture stays
// whole, centred and 4:3, each pixel the framebuffer's colours averaged over the area it covers.
TEST_F(DesktopWindow, PictureFitsTheWindowAtAnySize) {
  const struct {
    int width, height;
    int x, y, picture_width, picture_height;
  } sizes[] = {
      {480, 360, 0, 0, 480, 360},
      {1000, 700, 33, 0, 933, 700},
      {400, 460, 0, 80, 400, 300},
  };
  std::vector<int> off;
  const RunResult run = Fqm({"--scale", "1"}, [&](int, const std::string& id) {
    const std::vector<uint8_t> shot = ShotWhen(ScreenIsUp);
    ASSERT_FALSE(shot.empty());
    for (const auto& size : sizes) {
      const std::string want = std::to_string(size.width) + "x" + std::to_string(size.height);
      display_.Xdotool({"windowsize", id, std::to_string(size.width), std::to_string(size.height)});
      ASSERT_EQ(SizeBecomes(id, want), want);
      off.push_back(PictureOff(id, shot, size.x, size.y, size.picture_width, size.picture_height));
    }
    display_.Xdotool({"key", "Escape"});
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(off, std::vector<int>(std::size(sizes), 0));
}

TEST_F(DesktopWindow, ScaleLargerThanTheScreenIsReducedWithANote) {
  std::string size;
  // The 1920 x 1080 screen takes 640 x 480 twice, with room for a frame, not five times.
  const RunResult run = Fqm({"--scale", "5"}, [&](int, const std::string& id) {
    size = SizeBecomes(id, "1280x960");
    display_.Xdotool({"key", "Escape"});
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(size, "1280x960");
  EXPECT_EQ(run.err, "fqm: --scale 5 does not fit the screen; the window takes scale 2\n");
}

// A note that only standard error would say stands over the top of the window's picture for
// the user who started from the menu; the screen itself holds none of it.
TEST_F(DesktopWindow, ANoteOfStandardErrorStandsOverThePicture) {
  std::vector<uint8_t> shot, seen;
  const RunResult run = Fqm({"--scale", "1", "--com1", "sim"}, [&](int, const std::string& id) {
    shot = ShotWhen(ScreenIsUp);
    for (int attempt = 0; attempt < 50; ++attempt) {
      seen = PaletteIndices(PictureOf(id));
      if (seen.size() == 640u * 480u && seen[5 * 640] == 15) break;
      std::this_thread::sleep_for(100ms);
    }
    display_.Xdotool({"key", "Escape"});
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("fqm: --com1 sim is not used: the configuration uses COM2 (sim)\n"),
            std::string::npos)
      << run.err;
  ASSERT_EQ(seen.size(), 640u * 480u);
  ASSERT_EQ(shot.size(), 640u * 480u);
  // Black letters on a white strip across the top, ten rows high; the screen below as it is.
  int letters = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 640; ++x) {
      EXPECT_TRUE(seen[y * 640 + x] == 15 || seen[y * 640 + x] == 0) << x << ", " << y;
      letters += seen[y * 640 + x] == 0;
    }
  }
  EXPECT_GT(letters, 100);
  EXPECT_TRUE(
      std::equal(seen.begin() + 10 * 640, seen.begin() + 400 * 640, shot.begin() + 10 * 640));
  for (int x = 0; x < 640; ++x) EXPECT_NE(shot[5 * 640 + x], 15) << x;
}

TEST_F(DesktopWindow, F11AndAltEnterToggleFullscreen) {
  if (!display_.StartWindowManager()) GTEST_SKIP() << display_.why_not();
  std::string full, state, windowed, full_again, windowed_again;
  int off = -1;
  const RunResult run = Fqm({"--scale", "1"}, [&](int, const std::string& id) {
    const std::vector<uint8_t> shot = ShotWhen(ScreenIsUp);
    ASSERT_FALSE(shot.empty());
    display_.Xdotool({"key", "F11"});
    full = SizeBecomes(id, "1920x1080");
    std::string type;
    state = display_.Property(id, "_NET_WM_STATE", type);
    // The 1920 x 1080 screen holds the picture at 2.25 times, in the middle.
    off = PictureOff(id, shot, 240, 0, 1440, 1080);
    display_.Xdotool({"key", "F11"});
    windowed = SizeBecomes(id, "640x480");
    display_.Xdotool({"key", "alt+Return"});
    full_again = SizeBecomes(id, "1920x1080");
    display_.Xdotool({"key", "alt+KP_Enter"});
    windowed_again = SizeBecomes(id, "640x480");
    display_.Xdotool({"key", "Escape"});
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(full, "1920x1080");
  EXPECT_FALSE(state.empty()) << "no _NET_WM_STATE";
  EXPECT_EQ(off, 0);
  EXPECT_EQ(windowed, "640x480");
  EXPECT_EQ(full_again, "1920x1080");
  EXPECT_EQ(windowed_again, "640x480");
  // None of the keys reached the program: the settings are as they were.
  EXPECT_NE(ReadFile(dir_.File("fqm.cfg")).find("Startfrequenz=10000000\r\n"), std::string::npos);
}

// The first close shows at once that it was taken; a second one within two seconds is the same
// close (a double click), a later close or a terminating signal ends the run at once, unsaved.
TEST_F(DesktopWindow, FirstCloseSaysSoASecondEndsAtOnceUnlessItIsADoubleClick) {
  const struct {
    const char* what;
    bool after_the_note;            // the second request once the title says the first was taken
    std::chrono::milliseconds gap;  // and after that
    int signal_number;              // the second request; 0: the close button
    int exit_code;
  } cases[] = {
      {"a double click", false, 0ms, 0, 0},
      {"a close after two seconds", true, 2500ms, 0, 130},
      {"SIGTERM after two seconds", true, 2500ms, SIGTERM, 128 + SIGTERM},
      {"Ctrl+C after the close", true, 0ms, SIGINT, 128 + SIGINT},
  };
  const std::string noted = std::string("fqm") + kDash +
                            "ends after this pass \xE2\x80\x94 close again to end at once, "
                            "without saving";
  for (const auto& c : cases) {
    // Sweep passes of some seconds: the first close waits for the pass.
    WriteFile(dir_.File("fqm.cfg"),
              "Startfrequenz=10000000\r\nEndfrequenz  =35000000\r\nSchrittweite =10000\r\n"
              "Taktfrequenz =100000000\r\nComport      =2\r\nKorrfaktor1  =50\r\n"
              "Korrfaktor2  =2.5\r\nDelay        =30\r\n");
    std::string title;
    const RunResult run = Fqm({}, [&](int pid, const std::string& id) {
      display_.Xdotool({"key", "s"});
      ShotWhen([](const std::vector<uint8_t>& s) { return s[425 * 640 + 305] == 1; });
      display_.RequestClose(id);
      if (c.after_the_note) {
        title = NameBecomes(id, noted);
        std::this_thread::sleep_for(c.gap);
      }
      if (c.signal_number == 0) {
        display_.RequestClose(id);
      } else {
        kill(pid, c.signal_number);
      }
      if (!c.after_the_note) title = NameBecomes(id, noted);
    });
    EXPECT_FALSE(run.timed_out) << c.what;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what << ": " << run.err;
    EXPECT_EQ(title, noted) << c.what;
    if (c.exit_code == 0) {
      EXPECT_NE(ReadFile(dir_.File("fqm.cfg")).find("Korrfaktor2  =2.50\r\n"), std::string::npos)
          << c.what << ": the orderly exit saved";
    } else {
      EXPECT_NE(ReadFile(dir_.File("fqm.cfg")).find("Korrfaktor2  =2.5\r\n"), std::string::npos)
          << c.what << ": not rewritten";
    }
  }
}

// The display gone during a sweep (the server killed, as a dropped ssh -X connection) is taken as
// a close: the run ends in order with the settings saved, not at once by the X library.
TEST_F(DesktopWindow, ALostDisplayEndsTheRunInOrder) {
  WriteFile(dir_.File("fqm.cfg"),
            "Startfrequenz=10000000\r\nEndfrequenz  =35000000\r\nSchrittweite =10000\r\n"
            "Taktfrequenz =100000000\r\nComport      =2\r\nKorrfaktor1  =50\r\n"
            "Korrfaktor2  =2.5\r\nDelay        =30\r\n");
  const RunResult run = Fqm({}, [&](int, const std::string&) {
    display_.Xdotool({"key", "s"});
    ShotWhen([](const std::vector<uint8_t>& s) { return s[425 * 640 + 305] == 1; });
    display_.Stop(SIGKILL);
  });
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("fqm: the connection to the display is lost: ending in order\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(ReadFile(dir_.File("fqm.cfg")).find("Korrfaktor2  =2.50\r\n"), std::string::npos)
      << "the orderly exit saved";
}

// Fullscreen left from a maximised window gives the maximised window back, for F11 and Alt+Enter.
TEST_F(DesktopWindow, LeavingFullscreenReturnsToTheMaximisedWindow) {
  if (!display_.StartWindowManager()) GTEST_SKIP() << display_.why_not();
  std::string maximised;
  std::vector<std::string> sizes;
  const RunResult run = Fqm({"--scale", "1"}, [&](int, const std::string& id) {
    ASSERT_FALSE(ShotWhen(ScreenIsUp).empty());
    display_.Maximise(id);
    // Maximised once the size changes and then stands.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::this_thread::sleep_for(100ms);
      const std::string now = SizeOf(id);
      if (now != "640x480" && now == maximised) break;
      maximised = now;
    }
    for (const char* key : {"F11", "alt+Return"}) {
      display_.Xdotool({"key", key});
      sizes.push_back(SizeBecomes(id, "1920x1080"));
      display_.Xdotool({"key", key});
      sizes.push_back(SizeBecomes(id, maximised));
    }
    display_.Xdotool({"key", "Escape"});
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(maximised, "640x480");
  EXPECT_EQ(sizes, (std::vector<std::string>{"1920x1080", maximised, "1920x1080", maximised}));
}

// Standard error is no terminal here, so the abort report and a start-up error are also shown
// in a message box, which holds the program until it is closed (here with Enter). The box is the
// program's (its window class and icon) and its lines fit the screen, even with a long path.
// At the end of a run whose report comes in a box, the notes of standard error come below it:
// the same report with a note makes a taller box (two more lines, the note and a blank).
TEST_F(DesktopWindow, TheExitBoxShowsTheNotesBelowTheReport) {
  std::vector<int> heights;
  for (const bool note : {false, true}) {
    std::vector<std::string> args = {"--com2", "sim:silent", "--keys", "S"};
    if (note) args.insert(args.end(), {"--scale", "5"});  // "--scale 5 does not fit"
    std::string size;
    const RunResult run = Fqm(args, [&](int, const std::string&) {
      const std::string box = display_.WindowNamed("fqm");
      if (box.empty()) return;
      std::this_thread::sleep_for(300ms);
      size = SizeOf(box);
      display_.Xdotool({"key", "--window", box, "Return"});
    });
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("does not fit the screen") != std::string::npos, note) << run.err;
    const size_t by = size.find('x');
    ASSERT_NE(by, std::string::npos) << "no message box: " << size;
    heights.push_back(std::stoi(size.substr(by + 1)));
  }
  EXPECT_GT(heights[1], heights[0]);
}

TEST_F(DesktopWindow, AMessageBoxShowsWhatNoTerminalWould) {
  const std::string long_port = "/dev/" + std::string(250, 'x');
  const struct {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {"port", {"--com1", "/dev/fqm-no-such-port"}, 69},
      {"abort", {"--com2", "sim:silent", "--keys", "S"}, 0},
      {"a long path", {"--com1", long_port}, 69},
  };
  for (const auto& c : cases) {
    std::string box, box_class, class_type, icon, icon_type, size;
    const RunResult run = Fqm(c.args, [&](int, const std::string&) {
      box = display_.WindowNamed("fqm");
      if (box.empty()) return;
      box_class = display_.Property(box, "WM_CLASS", class_type);
      icon = display_.Property(box, "_NET_WM_ICON", icon_type);
      size = SizeOf(box);
      std::this_thread::sleep_for(300ms);
      display_.Xdotool({"key", "--window", box, "Return"});
    });
    EXPECT_FALSE(box.empty()) << c.what << ": no message box";
    EXPECT_FALSE(run.timed_out) << c.what;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what << ": " << run.err;
    EXPECT_EQ(box_class, std::string("fqm\0fqm\0", 8)) << c.what;
    // All the icon's sizes: 89,612 items.
    EXPECT_EQ(icon.size(), 89612 * sizeof(long)) << c.what;
    // The box fits the 1920 x 1080 screen.
    const size_t by = size.find('x');
    ASSERT_NE(by, std::string::npos) << c.what << ": " << size;
    EXPECT_LE(std::stoi(size.substr(0, by)), 1920) << c.what << ": " << size;
  }
  // Tests and scripts keep the box away with FQM_NO_MESSAGE_BOX.
  RunOptions options;
  options.cwd = dir_.path();
  options.env = {"FQM_NO_MESSAGE_BOX=1"};
  options.timeout_seconds = 20;
  const RunResult quiet = RunProgram(FQM_BINARY, {"--com2", "sim:silent", "--keys", "S"}, options);
  EXPECT_FALSE(quiet.timed_out);
  EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
}

// A report far longer than a screen (here a port name of a thousand words): the box shows its
// first lines and where the rest is, and fits the 1920 x 1080 screen.
TEST_F(DesktopWindow, AMessageBoxOfALongReportFitsTheScreen) {
  std::string port = "/dev/fqm";
  for (int i = 0; i < 1000; ++i) port += " word" + std::to_string(i);
  std::string box, size;
  const RunResult run = Fqm({"--com1", port}, [&](int, const std::string&) {
    box = display_.WindowNamed("fqm");
    if (box.empty()) return;
    size = SizeOf(box);
    std::this_thread::sleep_for(300ms);
    display_.Xdotool({"key", "--window", box, "Return"});
  });
  ASSERT_FALSE(box.empty()) << "no message box";
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 69) << run.err;
  const size_t by = size.find('x');
  ASSERT_NE(by, std::string::npos) << size;
  EXPECT_LE(std::stoi(size.substr(0, by)), 1920) << size;
  EXPECT_LE(std::stoi(size.substr(by + 1)), 1080) << size;
}

}  // namespace
