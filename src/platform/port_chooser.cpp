// SPDX-License-Identifier: GPL-2.0-or-later
// The port chooser's screen and its keys and clicks.
#include "platform/port_chooser.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/bios/keyboard.h"
#include "platform/crt.h"
#include "platform/dos/cp437.h"
#include "platform/host/system/translate.h"
#include "platform/machine_state.h"
#include "platform/video/font_data.h"
#include "platform/video/framebuffer.h"

namespace pc {

namespace {

// Shows a full-screen list of ports over the current picture and waits until one is chosen or the
// user leaves. RunPortChooser loops on the calling thread: it brings the mark into range, draws a
// character grid, paints that into the framebuffer, then waits for a key, a nudge or the time to
// list again. Clicks come in through PortChooserClick, which leaves them in the machine's chooser
// state under its mutex and nudges the keyboard wait. The same mutex guards the copy of the
// characters that PortChooserText returns. The earlier picture is put back at the end.
constexpr int kColumns = 80, kRows = 30;
constexpr int kCellHeight = 16;
constexpr int kHeadingRow = 6;
constexpr int kFirstEntryRow = 7;
// Row 29, below this one, belongs to the key bar. The rule takes one row after the list, so the
// details have the rows from there down to 28.
constexpr int kLastDetailRow = 28;
// The rows under the list when it takes all of its room.
constexpr int kDetailRows = kLastDetailRow - kFirstEntryRow - kChooserRoom;
constexpr int kEntryLeft = 2, kEntryRight = 76;  // the columns of an entry's bar
constexpr int kTextWidth = 76;                   // of the lines under the list
// The columns of an entry: what it is, its serial number, its node, its marks.
constexpr int kWhatColumn = 4, kSerialColumn = 36, kNodeColumn = 50, kMarksColumn = 60;

// VGA colours.
constexpr uint8_t kBlack = 0, kBlue = 1, kCyan = 3, kGrey = 7, kYellow = 14, kWhite = 15;

// The stand-in's own words on the screen, each whole; {port} stands for COM1 or COM2.
constexpr const char* kTitle = TrMark("fqm: where is the tester connected?");
constexpr const char* kQuestion = TrMark("Which port is the network tester's cable plugged into?");
// Draw shows two lines of this at most, so a translation has to fit in 2 x 76 characters once
// {port} is filled in.
constexpr const char* kExplanation = TrMark(
    "The program talks to the tester through the PC's {port}. The port you choose is kept "
    "for the next runs; fqm --choose-port asks again.");
constexpr const char* kHeadings = TrMark("Adapter");
constexpr const char* kSerialHeading = TrMark("Serial no.");
constexpr const char* kNodeHeading = TrMark("Device");
constexpr const char* kCurrentMark = TrMark("in use");
constexpr const char* kNoAccessMark = TrMark("no access");
// After the arrows (code page 437's 0x18 and 0x19).
constexpr const char* kKeys =
    TrMark("PgUp PgDn: Select  Enter/click: Choose  Esc: Simulated tester, this run only");
constexpr const char* kMore = TrMark("more");

// One of the words above in the user's language, in the screen's code page 437.
std::string Said(const char* english) {
  // Whether a character was lost is not acted on. The result has one byte per screen column, which
  // is why callers may use size() as a width.
  bool lossy = false;
  return Utf8ToCp437(Tr(english), lossy);
}

// Replaces the first {port} only (6 characters long); a text without it comes back unchanged.
std::string Filled(std::string text, const std::string& port) {
  const size_t at = text.find("{port}");
  if (at != std::string::npos) text.replace(at, 6, port);
  return text;
}

// The screen as characters and colours, drawn whole into the picture.
struct Screen {
  std::vector<std::string> chars = std::vector<std::string>(kRows, std::string(kColumns, ' '));
  std::vector<std::vector<uint8_t>> ink =
      std::vector<std::vector<uint8_t>>(kRows, std::vector<uint8_t>(kColumns, kWhite));
  std::vector<std::vector<uint8_t>> paper =
      std::vector<std::vector<uint8_t>>(kRows, std::vector<uint8_t>(kColumns, kBlue));

  void Fill(int row, int from, int to, char code, uint8_t i, uint8_t p) {
    for (int column = from; column <= to; ++column) Put(row, column, code, i, p);
  }
  // Writes up to and including column `last` and drops the rest. An entry's first field runs from
  // column 4 to 34, 31 characters, so column 35 stays blank before the serial number.
  void Text(int row, int column, const std::string& text, uint8_t i, uint8_t p, int last = 79) {
    for (size_t n = 0; n < text.size() && column + static_cast<int>(n) <= last; ++n) {
      Put(row, column + static_cast<int>(n), text[n], i, p);
    }
  }
  // Indexes without a check: row must be 0 to 29 and column 0 to 79.
  void Put(int row, int column, char code, uint8_t i, uint8_t p) {
    chars[row][column] = code;
    ink[row][column] = i;
    paper[row][column] = p;
  }
};

// One character cell: the 8 x 8 glyph with each row doubled, in `ink` on `paper`.
void Cell(FrameStore& frame, int column, int row, uint8_t code, uint8_t ink, uint8_t paper) {
  for (int y = 0; y < kCellHeight; ++y) {
    const uint8_t bits = kBitmapFont[code][y / 2];
    const int base = (row * kCellHeight + y) * kFrameWidth + column * 8;
    for (int x = 0; x < 8; ++x) StorePixel(frame, base + x, (bits & (0x80 >> x)) ? ink : paper);
  }
}

void Paint(FrameStore& frame, const Screen& screen) {
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      // Through uint8_t because char may be signed: the rule's 0xC4 must pick glyph 196, not index
      // -60.
      Cell(frame, column, row, static_cast<uint8_t>(screen.chars[row][column]),
           screen.ink[row][column], screen.paper[row][column]);
    }
  }
  FrameChanged(frame);
}

// What the chooser shows: its entries, the mark, the first entry shown and the rows the list
// takes.
struct View {
  int number = 2;
  std::vector<ChooserEntry> entries;
  std::string reason;
  int marked = 0;
  int top = 0;
  int room = kChooserRoom;
};

int Shown(const View& view) {
  const int count = static_cast<int>(view.entries.size());
  return count < view.room ? count : view.room;
}

// The list gives up rows where the reason and the longest details need more than the rows under
// it, so that they stand whole whichever entry is marked.
void FitRoom(View& view) {
  // Measured over all entries, not just the marked one, so the rule does not jump as the mark
  // moves.
  size_t most = 0;
  for (const ChooserEntry& entry : view.entries) {
    most = std::max(most, WrapLines(entry.detail, kTextWidth).size());
  }
  const int need = static_cast<int>(WrapLines(view.reason, kTextWidth).size() + most);
  // Each line beyond kDetailRows costs the list one row: 2 too many lift the rule by 2. At least
  // one row stays for the marked entry; what then still does not fit is cut off in Draw.
  view.room = std::clamp(kChooserRoom - std::max(0, need - kDetailRows), 1, kChooserRoom);
}

// Keeps the marked entry among those shown.
void Scroll(View& view) {
  const int count = static_cast<int>(view.entries.size());
  // The mark may arrive out of range, after a page up or when a new listing is shorter, so it is
  // put right before `top` is worked out from it.
  if (view.marked >= count) view.marked = count - 1;
  if (view.marked < 0) view.marked = 0;
  if (view.marked < view.top) view.top = view.marked;
  // Moves the list no further than needed: with room 5, top 0 and mark 7, top becomes 3 and
  // entries 3 to 7 show.
  if (view.marked >= view.top + view.room) view.top = view.marked - view.room + 1;
  // After the list shrinks, no row is left blank while entries are hidden above: 6 entries, room 5
  // and top 3 give top 1.
  if (view.top > count - Shown(view)) view.top = count - Shown(view);
  if (view.top < 0) view.top = 0;
}

Screen Draw(const View& view) {
  Screen s;
  s.Fill(0, 0, kColumns - 1, ' ', kBlack, kCyan);
  const std::string title = Said(kTitle);
  // Centred: the 35 characters of the English title start at column 22.
  s.Text(0, (kColumns - static_cast<int>(title.size())) / 2, title, kBlack, kCyan);
  s.Text(2, 2, Said(kQuestion), kYellow, kBlue);
  const std::vector<std::string> explained =
      WrapLines(Filled(Said(kExplanation), "COM" + std::to_string(view.number)), kTextWidth);
  for (size_t n = 0; n < explained.size() && n < 2; ++n) {
    s.Text(3 + static_cast<int>(n), 2, explained[n], kGrey, kBlue);
  }
  s.Text(kHeadingRow, kWhatColumn, Said(kHeadings), kGrey, kBlue);
  s.Text(kHeadingRow, kSerialColumn, Said(kSerialHeading), kGrey, kBlue);
  s.Text(kHeadingRow, kNodeColumn, Said(kNodeHeading), kGrey, kBlue);
  for (int row = 0; row < Shown(view); ++row) {
    const int index = view.top + row;
    const ChooserEntry& entry = view.entries[index];
    const bool on = index == view.marked;
    const uint8_t ink = on ? kBlack : kWhite, paper = on ? kCyan : kBlue;
    const int at = kFirstEntryRow + row;
    s.Fill(at, kEntryLeft, kEntryRight, ' ', ink, paper);
    s.Text(at, kWhatColumn, entry.what, ink, paper, kSerialColumn - 2);
    s.Text(at, kSerialColumn, entry.serial, ink, paper, kNodeColumn - 2);
    s.Text(at, kNodeColumn, entry.node, ink, paper, kMarksColumn - 2);
    std::string marks = entry.current ? Said(kCurrentMark) : "";
    if (entry.no_access) marks += std::string(marks.empty() ? "" : ", ") + Said(kNoAccessMark);
    // Yellow only off the bar; on the cyan bar the mark keeps the bar's black ink.
    s.Text(at, kMarksColumn, marks, entry.no_access && !on ? kYellow : ink, paper, kEntryRight);
  }
  // Placed by the room, not by the entries shown, so a short list leaves blank rows and the
  // details stay where they are.
  const int rule = kFirstEntryRow + view.room;
  s.Fill(rule, 1, kColumns - 2, '\xC4', kGrey, kBlue);
  if (view.top > 0) s.Text(kHeadingRow, 70, "\x18 " + Said(kMore), kYellow, kBlue);
  if (view.top + Shown(view) < static_cast<int>(view.entries.size())) {
    s.Text(rule, 70, "\x19 " + Said(kMore), kYellow, kBlue);
  }
  // Under the list, whole: why the chooser asks, then what the marked entry is.
  std::vector<std::pair<std::string, uint8_t>> lines;
  for (const std::string& line : WrapLines(view.reason, kTextWidth))
    lines.push_back({line, kYellow});
  if (!view.entries.empty()) {
    for (const std::string& line : WrapLines(view.entries[view.marked].detail, kTextWidth)) {
      lines.push_back({line, kWhite});
    }
  }
  int row = rule + 1;
  for (const auto& [line, colour] : lines) {
    // Lines past row 28 are dropped, which keeps them off the key bar.
    if (row <= kLastDetailRow) s.Text(row++, 2, line, colour, kBlue);
  }
  s.Fill(kRows - 1, 0, kColumns - 1, ' ', kBlack, kGrey);
  s.Text(kRows - 1, 1, "\x18\x19 " + Said(kKeys), kBlack, kGrey);
  return s;
}

// Clears the flag as it takes the click, so each is acted on once. There is one slot: a newer
// click replaces one not yet taken. Without a click, x and y are left alone.
bool TakeClick(PortChooserState& state, int& x, int& y) {
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.click_pending) return false;
  state.click_pending = false;
  x = state.click_x, y = state.click_y;
  return true;
}

// Looks by key, since an entry's position can change between listings; -1 if it is gone.
int IndexOf(const std::vector<ChooserEntry>& entries, const std::string& key) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Breaks at a space or after a '/', else hard at `width`, counted in bytes. "ab cd/ef" at width 6
// gives "ab cd/" and "ef". Empty or blank text gives no lines. Width must be at least 1, or
// `start` would never advance.
std::vector<std::string> WrapLines(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    while (start < text.size() && text[start] == ' ') ++start;
    if (start >= text.size()) break;
    if (text.size() - start <= width) {
      lines.push_back(text.substr(start));
      break;
    }
    size_t cut = start + width;
    size_t at = cut;
    while (at > start && text[at] != ' ' && text[at - 1] != '/') --at;
    if (at > start) cut = at;
    // Never inside a UTF-8 character.
    while (cut > start + 1 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    std::string line = text.substr(start, cut - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    start = cut;
  }
  return lines;
}

// Takes pixels and returns the row on the screen, to which the caller adds `top`. Row 0 covers y
// 112 to 127, and the bar x 16 to 615. `count` is the number of entries shown, so clicks below
// them give -1.
int ChooserEntryAt(int x, int y, int count) {
  if (x < kEntryLeft * 8 || x >= (kEntryRight + 1) * 8 || y < 0) return -1;
  const int row = y / kCellHeight - kFirstEntryRow;
  const int shown = count < kChooserRoom ? count : kChooserRoom;
  return row >= 0 && row < shown ? row : -1;
}

// The middle of a row's bar, the reverse of ChooserEntryAt: row 0 gives (316, 120).
void ChooserEntryPoint(int row, int& x, int& y) {
  x = (kEntryLeft + kEntryRight + 1) * 8 / 2;
  y = (kFirstEntryRow + row) * kCellHeight + kCellHeight / 2;
}

// Returns the chosen entry's key, or an empty string when nothing is listed at the start, on Esc,
// or when the run is to end.
std::string RunPortChooser(int number, const ChooserListing& listing, const std::string& marked,
                           const std::string& reason) {
  Machine& machine = CurrentMachine();
  PortChooserState& state = machine.chooser;
  View view;
  view.number = number;
  view.reason = reason;
  view.entries = listing();
  if (view.entries.empty()) return "";
  view.marked = IndexOf(view.entries, marked) < 0 ? 0 : IndexOf(view.entries, marked);
  FitRoom(view);
  std::vector<uint8_t> before(kFramePixels);
  CopyFrameBuffer(machine.frame, before.data());
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // Drops a click left over from an earlier run before `up` lets new ones in.
    state.click_pending = false;
  }
  state.up.store(true);
  std::string chosen;
  uint64_t nudges = KeyboardNudges();
  // The entries are asked for again about twice a second, so that the list follows plugging.
  constexpr auto kRelist = std::chrono::milliseconds(500);
  auto relist_at = KeyboardBuffer::Clock::now() + kRelist;
  for (bool done = false; !done;) {
    Scroll(view);
    const Screen screen = Draw(view);
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      state.text = screen.chars;
    }
    Paint(machine.frame, screen);
    if (!AwaitKeyOrNudge(nudges, relist_at)) {
      int x = 0, y = 0;
      if (TakeClick(state, x, y)) {
        // Only the rows on show count, with the room FitRoom left; a click elsewhere chooses
        // nothing and the loop goes on.
        const int row = ChooserEntryAt(x, y, Shown(view));
        if (row >= 0) chosen = view.entries[view.top + row].key, done = true;
        continue;
      }
      // A nudge without a click leaves the deadline as it was, so nudges cannot put off the next
      // listing.
      if (KeyboardBuffer::Clock::now() < relist_at) continue;
      relist_at = KeyboardBuffer::Clock::now() + kRelist;
      // The entries as they are now, the mark on the same entry where it still is.
      std::vector<ChooserEntry> now = listing();
      // An empty listing is ignored and the old entries stay, so the loop always has a marked
      // entry to index.
      if (now.empty()) continue;
      const int still = IndexOf(now, view.entries[view.marked].key);
      view.entries = std::move(now);
      FitRoom(view);
      // If the marked entry has gone, the index stays and Scroll limits it: mark 2 of 3 entries
      // becomes 1 when the last one goes.
      if (still >= 0) view.marked = still;
      continue;
    }
    const uint8_t key = ReadKey();
    const int last = static_cast<int>(view.entries.size()) - 1;
    // Tested before Enter, so a requested quit ends the chooser without a choice whatever key was
    // read.
    if (QuitRequested() || key == 27) {
      done = true;
    } else if (key == 13) {
      chosen = view.entries[view.marked].key, done = true;
    } else if (key == 0) {
      // A 0 announces an extended key whose scan code follows; it must be read now or the next
      // pass would take it for a key of its own.
      const uint8_t scan = ReadKey();
      if (scan == 72 && view.marked > 0) --view.marked;
      if (scan == 80 && view.marked < last) ++view.marked;
      // A page is one less than the room, so one entry stays in view as a guide. This may go below
      // 0, which Scroll corrects before the next drawing.
      if (scan == 73) view.marked -= view.room - 1;
      if (scan == 81) view.marked = std::min(last, view.marked + view.room - 1);
      if (scan == 71) view.marked = 0;
      if (scan == 79) view.marked = last;
    }
  }
  // Lowered before the picture is restored, so later clicks are turned away.
  state.up.store(false);
  for (int i = 0; i < kFramePixels; ++i) StorePixel(machine.frame, i, before[i]);
  FrameChanged(machine.frame);
  return chosen;
}

void PortChooserClick(Machine& machine, int x, int y) {
  PortChooserState& state = machine.chooser;
  if (!state.up.load()) return;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.click_pending = true;
    state.click_x = x, state.click_y = y;
  }
  // Comes after the click is stored and the mutex released, so the woken loop finds the click and
  // can take the lock.
  NudgeKeyboard(machine.keyboard);
}

std::vector<std::string> PortChooserText() {
  PortChooserState& state = CurrentMachine().chooser;
  std::lock_guard<std::mutex> lock(state.mutex);
  // A copy made under the lock. The last screen's text remains here after the chooser has closed.
  return state.text;
}

}  // namespace pc
