// SPDX-License-Identifier: GPL-2.0-or-later
// fqm.com, the console companion of fqm.exe (a program of the GUI subsystem, which a console
// would not wait for): starts fqm.exe from its own folder with the same arguments and this
// program's standard handles, waits for it and ends with its exit code. fqm.exe takes this
// console for its own (host_os_win32.cpp), so Ctrl+C and Ctrl+Break reach it from the console
// itself; here they only must not end the wait. Command Prompt and PowerShell both prefer
// fqm.com to fqm.exe for a plain `fqm`.
#include <windows.h>

#include <string>

namespace pc {

namespace {

HANDLE child = nullptr;
DWORD child_id = 0;

// Whether fqm.exe took this console (and so hears its Ctrl+C itself).
bool ChildOnConsole() {
  DWORD processes[64];
  const DWORD count = GetConsoleProcessList(processes, 64);
  if (count == 0 || count > 64) return true;  // not known: as it should be
  for (DWORD i = 0; i < count; ++i) {
    if (processes[i] == child_id) return true;
  }
  return false;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // fqm.exe hears it too and ends in its own order; one that could not take the console
      // would never hear it, and is ended as a second Ctrl+C ends it.
      if (child != nullptr && !ChildOnConsole()) TerminateProcess(child, 130);
      return TRUE;
    default:
      // Console closed, log-off, shut-down: fqm.exe is told as well; give it the time to save
      // before this process (and so the console) goes.
      if (child != nullptr) WaitForSingleObject(child, 10000);
      return FALSE;
  }
}

// The command line after the program's own name, as the C runtime finds that name: quoted up
// to the next quote, or up to the first blank.
const wchar_t* ArgumentsOf(const wchar_t* line) {
  if (*line == L'"') {
    ++line;
    while (*line != L'\0' && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

// fqm.exe beside this program.
std::wstring CompanionPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"fqm.exe";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t dot = path.find_last_of(L'.');
  const size_t slash = path.find_last_of(L"\\/");
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) path.resize(dot);
  return path + L".exe";
}

void Say(const std::wstring& text) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(err, &mode)) {
    WriteConsoleW(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  WriteFile(err, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

}  // namespace

}  // namespace pc

using namespace pc;

int main() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  const std::wstring program = CompanionPath();
  std::wstring command = L"\"" + program + L"\"";
  const wchar_t* arguments = ArgumentsOf(GetCommandLineW());
  if (*arguments != L'\0') command += L" " + std::wstring(arguments);

  // The standard handles go on as they are: the console, or the files and pipes they were
  // redirected to.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE* slots[3] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
  for (int i = 0; i < 3; ++i) {
    *slots[i] = GetStdHandle(which[i]);
    if (*slots[i] != nullptr && *slots[i] != INVALID_HANDLE_VALUE) {
      SetHandleInformation(*slots[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    const DWORD error = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    Say(L"fqm: cannot start " + program + L": " + (text != nullptr ? text : L"error\r\n"));
    if (text != nullptr) LocalFree(text);
    return 126;
  }
  child_id = process.dwProcessId;
  child = process.hProcess;
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}
