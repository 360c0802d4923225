// SPDX-License-Identifier: GPL-2.0-or-later
// The port chooser's screen and its keys and clicks.
#include "platform/port_chooser.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/bios/keyboard.h"
#include "platform/crt.h"
#include "platform/video/font_data.h"
#include "platform/video/framebuffer.h"

namespace pc {

namespace {

constexpr int kColumns = 80;
constexpr int kCellHeight = 16;
constexpr int kFirstEntryRow = 8;
constexpr int kLastEntryRow = 23;
constexpr int kEntryLeft = 3, kEntryRight = 76;  // the columns of an entry's bar

// VGA colours.
constexpr uint8_t kBlack = 0, kBlue = 1, kCyan = 3, kGrey = 7, kYellow = 14, kWhite = 15;

std::mutex click_mutex;
bool click_pending = false;
int click_x = 0, click_y = 0;
std::atomic<bool> chooser_up{false};

// One character cell: the 8 x 8 glyph with each row doubled, in `ink` on `paper`.
void Cell(int column, int row, uint8_t code, uint8_t ink, uint8_t paper) {
  for (int y = 0; y < kCellHeight; ++y) {
    const uint8_t bits = kBitmapFont[code][y / 2];
    const int base = (row * kCellHeight + y) * kFrameWidth + column * 8;
    for (int x = 0; x < 8; ++x) StorePixel(base + x, (bits & (0x80 >> x)) ? ink : paper);
  }
}

void Text(int column, int row, const std::string& text, uint8_t ink, uint8_t paper) {
  for (size_t i = 0; i < text.size() && column + static_cast<int>(i) < kColumns; ++i) {
    Cell(column + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), ink, paper);
  }
}

void Fill(int row, int from, int to, uint8_t code, uint8_t ink, uint8_t paper) {
  for (int column = from; column <= to; ++column) Cell(column, row, code, ink, paper);
}

void Centred(int row, const std::string& text, uint8_t ink, uint8_t paper) {
  Text((kColumns - static_cast<int>(text.size())) / 2, row, text, ink, paper);
}

static_assert(kLastEntryRow - kFirstEntryRow + 1 == kChooserRoom);

int VisibleEntries(int count) {
  return count < kChooserRoom ? count : kChooserRoom;
}

void Draw(int number, const std::vector<std::string>& entries, const std::string& note,
          int marked) {
  for (int row = 0; row < 30; ++row) Fill(row, 0, kColumns - 1, ' ', kWhite, kBlue);
  Fill(0, 0, kColumns - 1, ' ', kBlack, kCyan);
  Centred(0, "fqm Stand-in PC Setup", kBlack, kCyan);
  Centred(2, "Serial Ports", kWhite, kBlue);
  Fill(3, 1, kColumns - 2, 0xCD, kGrey, kBlue);
  Text(2, 5,
       "The program opens COM" + std::to_string(number) + ". What is COM" + std::to_string(number) +
           " wired to?",
       kYellow, kBlue);
  Text(2, 6, "The choice is saved for the next runs.", kGrey, kBlue);
  const int shown = VisibleEntries(static_cast<int>(entries.size()));
  for (int i = 0; i < shown; ++i) {
    const bool on = i == marked;
    const uint8_t ink = on ? kBlack : kWhite, paper = on ? kCyan : kBlue;
    Fill(kFirstEntryRow + i, kEntryLeft, kEntryRight, ' ', ink, paper);
    std::string text = entries[i];
    if (text.size() > kEntryRight - kEntryLeft - 1) text.resize(kEntryRight - kEntryLeft - 1);
    Text(kEntryLeft + 1, kFirstEntryRow + i, text, ink, paper);
  }
  // The note, on two lines at the most.
  for (size_t part = 0; part < 2 && part * 76 < note.size(); ++part) {
    Text(2, 25 + static_cast<int>(part), note.substr(part * 76, 76), kYellow, kBlue);
  }
  Fill(27, 1, kColumns - 2, 0xC4, kGrey, kBlue);
  Fill(29, 0, kColumns - 1, ' ', kBlack, kGrey);
  Text(1, 29, "\x18\x19 Select   Enter or click: Choose   Esc: Simulated tester, this run only",
       kBlack, kGrey);
  FrameChanged();
}

bool TakeClick(int& x, int& y) {
  std::lock_guard<std::mutex> lock(click_mutex);
  if (!click_pending) return false;
  click_pending = false;
  x = click_x, y = click_y;
  return true;
}

}  // namespace

int ChooserEntryAt(int x, int y, int count) {
  if (x < kEntryLeft * 8 || x >= (kEntryRight + 1) * 8 || y < 0) return -1;
  const int entry = y / kCellHeight - kFirstEntryRow;
  return entry >= 0 && entry < VisibleEntries(count) ? entry : -1;
}

void ChooserEntryPoint(int entry, int& x, int& y) {
  x = (kEntryLeft + kEntryRight + 1) * 8 / 2;
  y = (kFirstEntryRow + entry) * kCellHeight + kCellHeight / 2;
}

int RunPortChooser(int number, const std::vector<std::string>& entries, const std::string& note) {
  if (entries.empty()) return -1;
  std::vector<uint8_t> before(kFramePixels);
  CopyFrameBuffer(before.data());
  {
    std::lock_guard<std::mutex> lock(click_mutex);
    click_pending = false;
  }
  chooser_up.store(true);
  const int last = VisibleEntries(static_cast<int>(entries.size())) - 1;
  int marked = 0;
  int chosen = -1;
  uint64_t nudges = KeyboardNudges();
  for (bool done = false; !done;) {
    Draw(number, entries, note, marked);
    int x = 0, y = 0;
    if (!AwaitKeyOrNudge(nudges)) {
      if (TakeClick(x, y)) {
        const int entry = ChooserEntryAt(x, y, static_cast<int>(entries.size()));
        if (entry >= 0) chosen = entry, done = true;
      }
      continue;
    }
    const uint8_t key = ReadKey();
    if (QuitRequested() || key == 27) {
      done = true;
    } else if (key == 13) {
      chosen = marked, done = true;
    } else if (key == 0) {
      const uint8_t scan = ReadKey();
      if (scan == 72 && marked > 0) --marked;
      if (scan == 80 && marked < last) ++marked;
      if (scan == 71) marked = 0;
      if (scan == 79) marked = last;
    }
  }
  chooser_up.store(false);
  for (int i = 0; i < kFramePixels; ++i) StorePixel(i, before[i]);
  FrameChanged();
  return chosen;
}

void PortChooserClick(int x, int y) {
  if (!chooser_up.load()) return;
  {
    std::lock_guard<std::mutex> lock(click_mutex);
    click_pending = true;
    click_x = x, click_y = y;
  }
  NudgeKeyboard();
}

}  // namespace pc
