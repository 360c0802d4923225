// SPDX-License-Identifier: GPL-2.0-or-later
// ClrScr in a Windows console: the console's window is cleared and the cursor put at its top;
// what the buffer holds above the window (the scrollback from before the program) stays. Runs
// in a real console (fqm_tests.exe started from one); wine's console for a redirected program
// has no screen buffers to try it in, and the test says so.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/host/system/host_os.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// The characters of row `row` of `buffer`, `width` of them.
std::wstring Row(HANDLE buffer, SHORT row, SHORT width) {
  std::wstring text(static_cast<size_t>(width), L'\0');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(buffer, text.data(), static_cast<DWORD>(width), COORD{0, row}, &read);
  text.resize(read);
  return text;
}

TEST(Console, ClearingTakesTheWindowAndKeepsTheScrollback) {
  const HANDLE buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) {
    GTEST_SKIP() << "no console screen buffer to try it in (error " << GetLastError() << ")";
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer, &info));
  const SHORT width = info.dwSize.X;
  constexpr SHORT kRows = 200;
  ASSERT_TRUE(SetConsoleScreenBufferSize(buffer, COORD{width, kRows})) << GetLastError();
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer, &info));
  const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  // The window well down the buffer, as after a long session at the prompt.
  const SHORT top = 120;
  SMALL_RECT window{0, top, static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left),
                    static_cast<SHORT>(top + height - 1)};
  if (!SetConsoleWindowInfo(buffer, TRUE, &window)) GTEST_SKIP() << "the window cannot move";
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer, &info));
  ASSERT_EQ(info.srWindow.Top, top);
  DWORD done = 0;
  FillConsoleOutputCharacterW(buffer, L'x', static_cast<DWORD>(width) * kRows, COORD{0, 0}, &done);

  const HANDLE before = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, buffer);
  HostClearConsole();
  SetStdHandle(STD_OUTPUT_HANDLE, before);

  const std::wstring marked(static_cast<size_t>(width), L'x');
  const std::wstring blank(static_cast<size_t>(width), L' ');
  EXPECT_EQ(Row(buffer, 0, width), marked);
  EXPECT_EQ(Row(buffer, top - 1, width), marked);
  EXPECT_EQ(Row(buffer, top, width), blank);
  EXPECT_EQ(Row(buffer, info.srWindow.Bottom, width), blank);
  if (info.srWindow.Bottom + 1 < kRows) {
    EXPECT_EQ(Row(buffer, info.srWindow.Bottom + 1, width), marked);
  }
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer, &info));
  EXPECT_EQ(info.dwCursorPosition.X, 0);
  EXPECT_EQ(info.dwCursorPosition.Y, top);
  CloseHandle(buffer);
}

}  // namespace
