// SPDX-License-Identifier: GPL-2.0-or-later
// fqm in a real window on a virtual X display, played by the X tools as a user plays it, and
// what a user sees there compared with the framebuffer. Skipped where Xvfb, xdotool or
// ImageMagick are not installed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/frame_probe.h"
#include "support/process.h"
#include "support/test_support.h"
#include "support/virtual_display.h"

class WindowOnDisplay : public testing::Test {
 protected:
  void SetUp() override;

  // Starts fqm in a window in the test's folder and runs `user` while it runs, with the
  // process id and the window's id; `env` adds to the environment.
  RunResult Fqm(const std::vector<std::string>& args,
                const std::function<void(int, const std::string&)>& user,
                const std::vector<std::string>& env = {});
  // Presses F12 until the newest shot passes `good`; returns it in palette indices.
  std::vector<uint8_t> ShotWhen(const std::function<bool(const std::vector<uint8_t>&)>& good);
  // A picture of window `id` (empty when none could be taken).
  Image PictureOf(const std::string& id);

  VirtualDisplay display_;
  TempDir dir_;
  int shots_ = 0;  // F12 shots taken in dir_, by all runs
};
