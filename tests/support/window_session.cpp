// SPDX-License-Identifier: GPL-2.0-or-later

#include "support/window_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/video/framebuffer.h"
#include "support/frame_probe.h"

using namespace std::chrono_literals;

// Runs fqm on a virtual X display, sends it keys and measures what it drew. Fqm starts the program
// and calls back once its window has the focus; inside that callback ShotWhen fetches the
// program's own F12 screenshots and PictureOf captures the window from outside. PixelsOff compares
// such a capture with a frame of palette indices, taking each expected channel value from
// AreaAverage.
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
    ASSERT_FALSE(window.empty()) << "no window";
    // ShotWhen sends its key without naming a window, so it goes to whichever has the focus;
    // --sync waits until that is this one.
    display_.Xdotool({"windowfocus", "--sync", window});
    user(pid, window);
  };
  return RunProgram(FQM_BINARY, args, options);
}

std::vector<uint8_t> WindowOnDisplay::ShotWhen(
    const std::function<bool(const std::vector<uint8_t>&)>& good) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    display_.Xdotool({"key", "F12"});
    const std::string file = dir_.File("fqm-shot-" + std::to_string(++shots_) + ".png");
    std::vector<uint8_t> shot;
    // An empty result counts as not written yet. After 50 polls of 20 ms, about a second, F12 is
    // pressed again under the next number.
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

// Weights each frame pixel by its overlap with the area that window pixel (x, y) covers. With sx =
// 1.5, x = 1 spans 1.5 to 3, so column 1 weighs 0.5 and column 2 weighs 1.
double AreaAverage(const std::vector<uint8_t>& frame, int width, int height, int x, int y,
                   int shift) {
  const double sx = static_cast<double>(kFrameWidth) / width;
  const double sy = static_cast<double>(kFrameHeight) / height;
  const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
  double sum = 0;
  for (int fy = static_cast<int>(y0); fy < kFrameHeight && fy < y1; ++fy) {
    const double h = std::min(y1, fy + 1.0) - std::max(y0, static_cast<double>(fy));
    for (int fx = static_cast<int>(x0); fx < kFrameWidth && fx < x1; ++fx) {
      const double w = std::min(x1, fx + 1.0) - std::max(x0, static_cast<double>(fx));
      sum += w * h *
             (PaletteColour(frame[static_cast<size_t>(fy) * kFrameWidth + fx]) >> shift & 0xFF);
    }
  }
  return sum / (sx * sy);
}

int PixelsOff(const Image& window, const std::vector<uint8_t>& frame, int left, int top, int width,
              int height, int tolerance) {
  // -1 keeps a comparison that cannot be made apart from 0, a full match.
  if (frame.size() != static_cast<size_t>(kFramePixels) || left + width > window.width ||
      top + height > window.height)
    return -1;
  int off = 0;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const uint32_t got = window.At(x, y);
      if (x < left || x >= left + width || y < top || y >= top + height) {
        // Outside the picture the tolerance does not apply: anything but zero is off.
        off += got != 0;
        continue;
      }
      for (int shift : {0, 8, 16}) {
        const double want = AreaAverage(frame, width, height, x - left, y - top, shift);
        if (std::abs(static_cast<double>(got >> shift & 0xFF) - want) > tolerance) {
          ++off;
          // One channel out of range is enough, so a pixel counts once.
          break;
        }
      }
    }
  }
  return off;
}
