// SPDX-License-Identifier: GPL-2.0-or-later
// Text console: the host's standard output stands for the DOS text screen.
#include "platform/dos/console.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/dos/cp437.h"

namespace {

// Whether the last text written left a line unfinished.
std::atomic<bool> line_open{false};

}  // namespace

void ClearConsole() {
  // Only a terminal has a screen to clear.
  if (isatty(STDOUT_FILENO)) {
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
  }
  line_open = false;
}

void WriteConsole(const std::string& text) {
  // A console that cannot be written (a closed pipe, a full disk) loses the text, nothing else.
  const std::string shown = Cp437ToUtf8(text);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fflush(stdout);
  if (!shown.empty()) line_open = shown.back() != '\n';
}

void EndConsoleLine() {
  if (line_open) WriteConsole("\n");
}
