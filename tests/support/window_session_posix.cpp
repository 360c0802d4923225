// SPDX-License-Identifier: GPL-2.0-or-later

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/video/framebuffer.h"
#include "support/frame_probe.h"
#include "support/window_session.h"

// The stand-in's own parts, which this reaches inside.
namespace {
using namespace pc;
}  // namespace

using namespace std::chrono_literals;

// Plays fqm on a virtual X display and brings back what it shows. Fqm runs the program with a
// callback that gets its window, and ShotWhen and PictureOf are meant for use inside that
// callback, while there is a window to press keys in or to capture. The fixture's folder holds all
// the pictures.
void WindowOnDisplay::SetUp() {
  if (!display_.available()) GTEST_SKIP() << display_.why_not();
}

RunResult WindowOnDisplay::Fqm(const std::vector<std::string>& args,
                               const std::function<void(int, const std::string&)>& user,
                               const std::vector<std::string>& env) {
  RunOptions options;
  options.cwd = dir_.path();
  options.timeout_seconds = 30;
  options.env = env;
  options.while_running = [&](int pid) {
    // The program's window, or the message box that stands for it.
    const std::string window = display_.WindowNamed("fqm", true, 20);
    // The assertion returns from this lambda only: `user` is skipped, and Fqm still returns what
    // RunProgram gives.
    ASSERT_FALSE(window.empty()) << "no window";
    display_.Xdotool({"windowfocus", "--sync", window});
    user(pid, window);
  };
  return RunProgram(FQM_BINARY, args, options);
}

std::vector<uint8_t> WindowOnDisplay::ShotWhen(
    const std::function<bool(const std::vector<uint8_t>&)>& good) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    display_.Xdotool({"key", "F12"});
    // The counter belongs to the fixture, so a second run in the same folder goes on to new names
    // and does not pick up an old shot.
    const std::string file = dir_.File("fqm-shot-" + std::to_string(++shots_) + ".png");
    std::vector<uint8_t> shot;
    for (int wait = 0; wait < 50 && shot.empty(); ++wait) {
      std::this_thread::sleep_for(20ms);
      shot = PaletteIndices(ReadPng(file));
    }
    if (!shot.empty() && good(shot)) return shot;
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

Image WindowOnDisplay::PictureOf(const std::string& id) {
  const std::string file = dir_.File("window.png");
  return display_.PictureOfWindow(id, file) ? ReadPng(file) : Image{};
}
