// SPDX-License-Identifier: GPL-2.0-or-later
// UTF-8 and the UTF-16 of Windows' wide calls (Windows only).
#pragma once
#include <windows.h>

#include <string>

// Both conversions call Windows twice, first without a buffer to measure, then to fill a string of
// that size; a failed measurement gives an empty string.
inline std::wstring Utf8ToWide(const std::string& utf8) {
  // MultiByteToWideChar rejects a length of 0, so empty text never reaches it.
  if (utf8.empty()) return std::wstring();
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  }
  return wide;
}

inline std::string WideToUtf8(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // Length -1 makes the count include the closing null: 0 is failure, 1 is empty text, and "abc"
  // gives 4, which pop_back cuts to 3.
  if (size <= 1) return std::string();
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
  utf8.pop_back();
  return utf8;
}
