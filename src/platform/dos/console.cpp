// SPDX-License-Identifier: GPL-2.0-or-later
// Text console: the host's standard output stands for the DOS text screen.
#include "platform/dos/console.h"

#include <atomic>
#include <mutex>

#include "platform/dos/cp437.h"
#include "platform/host/system/host_os.h"

namespace {

// Whether the last text written left a line unfinished.
std::atomic<bool> line_open{false};
std::mutex mutex;
std::string screen_text;  // UTF-8, since the last clear
std::string reports;
std::atomic<void (*)(const std::string&)> exit_viewer{nullptr};

// The text without blank lines and blanks around it.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \r\n") - first + 1);
}

}  // namespace

void ClearConsole() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    screen_text.clear();
  }
  HostClearConsole();
  line_open = false;
}

void WriteConsole(const std::string& text) {
  // A console that cannot be written (a closed pipe, a full disk) loses the text, nothing else.
  const std::string shown = Cp437ToUtf8(text);
  {
    std::lock_guard<std::mutex> lock(mutex);
    screen_text += shown;
  }
  HostWriteConsole(shown);
  if (!shown.empty()) line_open = shown.back() != '\n';
}

void EndConsoleLine() {
  if (line_open) WriteConsole("\n");
}

void SetExitReportViewer(void (*viewer)(const std::string& text)) {
  exit_viewer.store(viewer);
}

void AddExitReport(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex);
  reports += Trimmed(text) + "\n";
}

void ShowExitReport() {
  void (*viewer)(const std::string&) = exit_viewer.exchange(nullptr);
  if (viewer == nullptr) return;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mutex);
    text = Trimmed(Trimmed(screen_text) + "\n" + reports);
  }
  if (!text.empty()) viewer(text);
}
