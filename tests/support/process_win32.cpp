// SPDX-License-Identifier: GPL-2.0-or-later
// RunProgram on Windows: CreateProcess with pipes for both outputs, read by a thread each.
#include <windows.h>

#include <chrono>
#include <cwchar>

#include "platform/host/system/win32_text.h"
#include "support/process.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = 2 * backslashes + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// This process's environment with `extra` NAME=VALUE entries put over it, as a block.
std::wstring Environment(const std::vector<std::string>& extra) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      entries.emplace_back(entry);
    }
    FreeEnvironmentStringsW(block);
  }
  for (const std::string& e : extra) {
    const std::wstring wide = Utf8ToWide(e);
    const std::wstring name = wide.substr(0, wide.find(L'=') + 1);
    std::erase_if(entries, [&](const std::wstring& old) {
      return _wcsnicmp(old.c_str(), name.c_str(), name.size()) == 0;
    });
    entries.push_back(wide);
  }
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  return block + L'\0';
}

struct Reader {
  HANDLE pipe;
  std::string* into;
};

DWORD WINAPI Drain(void* context) {
  const Reader& reader = *static_cast<Reader*>(context);
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(reader.pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    reader.into->append(buffer, got);
  }
  return 0;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  RunResult result;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return result;
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) return result;
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  const HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr);

  std::wstring command = Quoted(Utf8ToWide(program));
  for (const std::string& a : args) command += L" " + Quoted(Utf8ToWide(a));
  std::wstring environment = Environment(options.env);
  const std::wstring cwd = Utf8ToWide(options.cwd);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, environment.data(),
                     cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    result.exit_code = 127;
    return result;
  }
  Reader out_reader{out_read, &result.out};
  Reader err_reader{err_read, &result.err};
  const HANDLE readers[2] = {CreateThread(nullptr, 0, Drain, &out_reader, 0, nullptr),
                             CreateThread(nullptr, 0, Drain, &err_reader, 0, nullptr)};
  if (options.while_running) options.while_running(static_cast<int>(process.dwProcessId));
  const DWORD waited =
      WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeout_seconds) * 1000);
  if (waited != WAIT_OBJECT_0) {
    result.timed_out = true;
    TerminateProcess(process.hProcess, 137);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  // What the program wrote is in the pipes by now. A process it left behind may hold them
  // open (wine starts its desktop process from the first program that needs one, handing on
  // that program's output): the readers stop when they have what there is.
  if (WaitForMultipleObjects(2, readers, TRUE, 2000) == WAIT_TIMEOUT) {
    for (HANDLE reader : readers) CancelSynchronousIo(reader);
  }
  WaitForMultipleObjects(2, readers, TRUE, INFINITE);
  for (HANDLE reader : readers) CloseHandle(reader);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(out_read);
  CloseHandle(err_read);
  return result;
}
