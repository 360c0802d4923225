// SPDX-License-Identifier: GPL-2.0-or-later
// The end of the Windows session: log-off and shut-down reach a program that has windows as
// messages to its top-level windows, not through the console's handler. fqm's hidden window
// takes them as a request to end the run in order.
#include <windows.h>

#include <cstdlib>

#include "support/end_to_end.h"

namespace {

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK LookAt(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  if (process != search->process || std::wstring(name) != L"fqm-session") return TRUE;
  search->found = window;
  return FALSE;
}

// The hidden window of process `pid`, waited for up to five seconds.
HWND SessionWindow(int pid) {
  Search search{static_cast<DWORD>(pid), nullptr};
  for (int attempt = 0; attempt < 200 && search.found == nullptr; ++attempt) {
    Sleep(25);
    EnumWindows(LookAt, reinterpret_cast<LPARAM>(&search));
  }
  return search.found;
}

TEST_F(EndToEnd, EndOfTheSessionEndsTheSweepAfterThePassAndSaves) {
  RunOptions options;
  bool no_desktop = false;
  options.while_running = [&](int pid) {
    const HWND window = SessionWindow(pid);
    // Wine without an X display has no desktop to make windows on; Windows always has one.
    const char* display = std::getenv("DISPLAY");
    no_desktop = window == nullptr && (display == nullptr || *display == '\0');
    if (no_desktop) {
      const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
      if (process != nullptr) TerminateProcess(process, 1);
      if (process != nullptr) CloseHandle(process);
      return;
    }
    ASSERT_NE(window, nullptr);
    Sleep(300);  // the sweep runs
    DWORD_PTR agreed = 0;
    ASSERT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK,
                                  5000, &agreed),
              0);
    EXPECT_EQ(agreed, static_cast<DWORD_PTR>(TRUE));
    // Windows ends the program when the answer comes: the window holds it until it has ended.
    PostMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  };
  const RunResult run = Fqm({"--keys", ManyPasses(30) + "u"}, options);
  if (no_desktop) GTEST_SKIP() << "wine without a display has no desktop for the window";
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(File("fqm.cfg"), kDefaultRewritten);  // rewritten at the end; the u never ran
}

}  // namespace
