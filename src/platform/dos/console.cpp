// SPDX-License-Identifier: GPL-2.0-or-later
// Text console: the host's standard output stands for the DOS text screen.
#include "platform/dos/console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/dos/cp437.h"
#include "platform/host/system/host_os.h"
#include "platform/host/system/terminal_text.h"
#include "platform/machine_state.h"

namespace pc {

namespace {

// The text without blank lines and blanks around it.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \r\n");
  // Text of blanks alone must leave here, as substr throws when it starts at npos. Tabs are not
  // counted as blanks.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \r\n") - first + 1);
}

}  // namespace

void ClearConsole() {
  ConsoleState& c = CurrentMachine().console;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    // Text from before the clear is dropped here, so ShowExitReport will not show it.
    c.screen_text.clear();
  }
  HostClearConsole();
  c.line_open = false;
}

namespace {

void Write(ConsoleState& c, const std::string& text) {
  // A console that cannot be written (a closed pipe, a full disk) loses the text, nothing else.
  const std::string shown = Cp437ToUtf8(text);
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.screen_text += shown;
  }
  // Written after the lock is released, so a slow output does not hold up other users of the
  // mutex.
  HostWriteConsole(shown);
  // Empty text leaves the line as it was; back() on an empty string is also undefined.
  if (!shown.empty()) c.line_open = shown.back() != '\n';
}

}  // namespace

void WriteConsole(const std::string& text) {
  Write(CurrentMachine().console, text);
}

void EndConsoleLine() {
  ConsoleState& c = CurrentMachine().console;
  if (c.line_open) Write(c, "\n");
}

void SetExitReportViewer(ConsoleState& c, void (*viewer)(const std::string& text)) {
  c.exit_viewer.store(viewer);
}

void SetExitReportViewer(void (*viewer)(const std::string& text)) {
  SetExitReportViewer(CurrentMachine().console, viewer);
}

void AddExitReport(const std::string& text) {
  ConsoleState& c = CurrentMachine().console;
  std::lock_guard<std::mutex> lock(c.mutex);
  c.reports += Trimmed(text) + "\n";
}

void ShowExitReport() {
  ConsoleState& c = CurrentMachine().console;
  // Taking the viewer out in one step means a second call finds nullptr and shows nothing.
  void (*viewer)(const std::string&) = c.exit_viewer.exchange(nullptr);
  if (viewer == nullptr) return;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    // The outer trim removes the joining line end when one side is empty. "A\n" on the screen and
    // the report "B\n" give "A\nB".
    text = Trimmed(Trimmed(c.screen_text) + "\n" + c.reports);
    // Notes only follow other text; notes alone open no report.
    if (!text.empty() && !c.notes.empty()) text += "\n\n" + Trimmed(c.notes);
  }
  // Called without the lock, so the viewer may itself use the console.
  if (!text.empty()) viewer(text);
}

void SayNote(const std::string& note) {
  ConsoleState& c = CurrentMachine().console;
  // A note may quote names and errors from outside.
  const std::string text = TerminalText(note, kTerminalLineLimit);
  std::fprintf(stderr, "fqm: %s\n", text.c_str());
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.notes += Trimmed(text) + "\n";
  }
  if (void (*viewer)(const std::string&) = c.note_viewer.load()) viewer(text);
}

void SayNoteFormatted(const char* format, ...) {
  va_list values;
  va_start(values, format);
  va_list again;
  // The first vsnprintf uses up `values`, so the second needs a copy of its own.
  va_copy(again, values);
  const int size = std::vsnprintf(nullptr, 0, format, values);
  va_end(values);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  // `size` leaves out the closing NUL, hence the + 1: "%d ms" with 12 gives 5 characters and needs
  // room for 6. A format that fails gives an empty note.
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  SayNote(text);
}

void SetNoteViewer(void (*viewer)(const std::string& text)) {
  ConsoleState& c = CurrentMachine().console;
  // Stored before the notes are read. SayNote keeps its note first and looks for the viewer
  // second, so a note said at the same moment is not missed.
  c.note_viewer.store(viewer);
  std::string said;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    said = Trimmed(c.notes);
  }
  if (viewer != nullptr && !said.empty()) viewer(said);
}

}  // namespace pc
