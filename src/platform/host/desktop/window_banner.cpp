// SPDX-License-Identifier: GPL-2.0-or-later
// The banners over the window's picture, in the 8 x 8 font, drawn on the window's own copy of
// the framebuffer.
#include "platform/host/desktop/window_banner.h"

#include <algorithm>
#include <vector>

#include "platform/dos/cp437.h"
#include "platform/machine_state.h"
#include "platform/video/font_data.h"
#include "platform/video/video_state.h"

namespace pc {

namespace {

using Steady = BannerState::Clock;

constexpr int kLineHeight = 10;  // a glyph row and a pixel above and below it
constexpr int kColumns = kFrameWidth / 8 - 2;
constexpr uint8_t kBlack = 0, kYellow = 14, kWhite = 15;

// A note stays for a second per 15 characters, and 10 seconds at least.
Steady::duration ReadingTime(const std::string& note) {
  return std::chrono::seconds(std::max<size_t>(10, note.size() / 15));
}

// `text` broken into lines of at most kColumns, at blanks where it can.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = std::min(text.size(), at + kColumns);
    if (end < text.size()) {
      const size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > at) end = blank;
    }
    lines.push_back(text.substr(at, end - at));
    at = end;
    while (at < text.size() && text[at] == ' ') ++at;
  }
  return lines;
}

// One line of code page 437 text on a strip of `background` from x to x + width.
void DrawLine(uint8_t* pixels, int x, int y, int width, const std::string& text, uint8_t ink,
              uint8_t background) {
  for (int row = y; row < y + kLineHeight && row < kFrameHeight; ++row) {
    std::fill_n(pixels + row * kFrameWidth + x, width, background);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = kBitmapFont[static_cast<uint8_t>(text[i])];
    const int left = x + 8 + static_cast<int>(i) * 8;
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8 && left + c < x + width; ++c) {
        if ((glyph[r] & (0x80 >> c)) != 0) pixels[(y + 1 + r) * kFrameWidth + left + c] = ink;
      }
    }
  }
}

std::string Cp437(const std::string& utf8) {
  bool lossy = false;
  return Utf8ToCp437(utf8, lossy);
}

}  // namespace

void SetBannerSource(std::string (*source)(Machine& machine)) {
  BannerState& b = CurrentMachine().window.banners;
  b.source = source;
}

void ShowWindowNote(const std::string& note) {
  BannerState& b = CurrentMachine().window.banners;
  std::string line = note;
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::lock_guard lock(b.mutex);
  b.note = line;
  b.note_until = Steady::now() + ReadingTime(note);
  b.changed = true;
}

bool BannersChanged(Machine& machine, Steady::time_point now, Steady::time_point& due) {
  BannerState& b = machine.window.banners;
  const std::string lasting = b.source != nullptr ? b.source(machine) : std::string();
  std::lock_guard lock(b.mutex);
  bool changed = b.changed || lasting != b.lasting;
  b.lasting = lasting;
  b.changed = false;
  if (!b.note.empty() && now >= b.note_until) {
    b.note.clear();
    changed = true;
  }
  due = b.note.empty() ? Steady::time_point::max() : b.note_until;
  return changed;
}

void StampBanners(BannerState& b, uint8_t* pixels) {
  std::string note;
  {
    std::lock_guard lock(b.mutex);
    note = b.note;
  }
  if (!b.lasting.empty()) {
    const std::string text = Cp437(b.lasting).substr(0, kColumns);
    const int width = static_cast<int>(text.size()) * 8 + 16;
    DrawLine(pixels, kFrameWidth - width, kFrameHeight - kLineHeight, width, text, kBlack, kYellow);
  }
  int y = 0;
  for (const std::string& line : Lines(Cp437(note))) {
    if (y + kLineHeight > kFrameHeight / 4) break;  // a quarter of the picture at most
    DrawLine(pixels, 0, y, kFrameWidth, line, kBlack, kWhite);
    y += kLineHeight;
  }
}

}  // namespace pc
