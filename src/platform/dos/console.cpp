// SPDX-License-Identifier: GPL-2.0-or-later
// Text console: the host's standard output stands for the DOS text screen.
#include "platform/dos/console.h"

#include <unistd.h>

#include <cstdio>

#include "platform/dos/cp437.h"

void ClearConsole() {
  // Only a terminal has a screen to clear.
  if (isatty(STDOUT_FILENO)) {
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
  }
}

void WriteConsole(const std::string& text) {
  const std::string shown = Cp437ToUtf8(text);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fflush(stdout);
}
