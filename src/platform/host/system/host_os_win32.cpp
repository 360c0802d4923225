// SPDX-License-Identifier: GPL-2.0-or-later
// The host calls of host_os.h on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h:
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "platform/host/system/host_os.h"
#include "platform/host/system/win32_text.h"

namespace pc {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// A waitable timer for this thread: high resolution where Windows offers it (Windows 10 1803
// and later), the ordinary one otherwise.
HANDLE ThreadTimer() {
  thread_local HANDLE timer = [] {
    HANDLE made = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                         TIMER_ALL_ACCESS);
    if (made == nullptr) made = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return made;
  }();
  return timer;
}

// Arms the thread's timer for `deadline`; false when there is no timer.
bool ArmTimer(HostClock::time_point deadline) {
  const HANDLE timer = ThreadTimer();
  if (timer == nullptr) return false;
  const auto left =
      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - HostClock::now());
  LARGE_INTEGER due;
  due.QuadPart = -std::max<LONGLONG>(1, left.count() / 100);  // relative, in 100 ns units
  return SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) != 0;
}

// The events of the precise waits in progress on one TimedCondition.
struct NearWaiters {
  std::mutex mutex;
  std::vector<HANDLE> events;
};

HANDLE ThreadWakeEvent() {
  thread_local HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

UINT console_code_page = 0;
bool took_parent_console = false;

void (*stop_request)(int exit_code) = nullptr;

// Windows ends the process when the handler returns from these: hold it, the orderly exit
// ends the process meanwhile.
[[noreturn]] void AwaitTheEnd() {
  for (;;) Sleep(INFINITE);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      stop_request(130);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stop_request(143);
      AwaitTheEnd();
    default:
      return FALSE;
  }
}

// A program with windows hears of log-off and shut-down only through a top-level window's
// messages, not the console handler: a hidden one on a thread of its own.
LRESULT CALLBACK OnSessionMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_QUERYENDSESSION) return TRUE;
  if (message == WM_ENDSESSION) {
    if (wparam) {
      stop_request(143);
      AwaitTheEnd();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void WatchSession() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = OnSessionMessage;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"fqm-session";
  RegisterClassW(&window_class);
  if (CreateWindowExW(0, L"fqm-session", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                      window_class.hInstance, nullptr) == nullptr) {
    return;
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

}  // namespace

namespace {

// Under wine a waitable timer fires on the wine server's millisecond ticks (a wait of 0.1 ms
// lasts over 1 ms), while ntdll's own delay sleeps in the process to the microsecond. Windows
// itself is the other way round (the delay keeps to the timer resolution, the high-resolution
// timer does not): there the timer is used.
using DelayCall = LONG(NTAPI*)(BOOLEAN, PLARGE_INTEGER);
DelayCall WineDelay() {
  static const DelayCall delay = []() -> DelayCall {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return nullptr;
    return reinterpret_cast<DelayCall>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
  }();
  return delay;
}

}  // namespace

void HostSleepUntil(HostClock::time_point deadline) {
  if (const DelayCall delay = WineDelay()) {
    for (auto left = deadline - HostClock::now(); left.count() > 0;
         left = deadline - HostClock::now()) {
      LARGE_INTEGER due;
      due.QuadPart = -std::max<LONGLONG>(
          1, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() / 100);
      delay(FALSE, &due);
    }
    return;
  }
  while (HostClock::now() < deadline) {
    if (!ArmTimer(deadline)) {
      Sleep(1);
      continue;
    }
    WaitForSingleObject(ThreadTimer(), INFINITE);
  }
}

TimedCondition::TimedCondition() : near_waiters_(new NearWaiters) {}

TimedCondition::~TimedCondition() {
  delete static_cast<NearWaiters*>(near_waiters_);
}

void TimedCondition::notify_one() {
  notify_all();
}

void TimedCondition::notify_all() {
  cv_.notify_all();
  auto* waiting = static_cast<NearWaiters*>(near_waiters_);
  std::lock_guard guard(waiting->mutex);
  for (HANDLE event : waiting->events) SetEvent(event);
}

void TimedCondition::wait_until(std::unique_lock<std::mutex>& lock,
                                HostClock::time_point deadline) {
  using namespace std::chrono_literals;
  const auto left = deadline - HostClock::now();
  if (left <= HostClock::duration::zero()) return;
  // Far off, the condition variable's coarse wait brings us near the deadline.
  if (left > 3ms) {
    cv_.wait_until(lock, deadline - 2ms);
    return;
  }
  // The last stretch on this thread's timer and an event that a notification sets. The event
  // is listed while the caller's lock is still held, so a change made under that lock after
  // the caller looked at its condition cannot be missed.
  const HANDLE event = ThreadWakeEvent();
  if (!ArmTimer(deadline) || event == nullptr) {
    cv_.wait_until(lock, deadline);
    return;
  }
  auto* waiting = static_cast<NearWaiters*>(near_waiters_);
  {
    std::lock_guard guard(waiting->mutex);
    waiting->events.push_back(event);
  }
  lock.unlock();
  const HANDLE handles[2] = {event, ThreadTimer()};
  WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  lock.lock();
  std::lock_guard guard(waiting->mutex);
  waiting->events.erase(std::find(waiting->events.begin(), waiting->events.end(), event));
}

std::vector<std::string> HostArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    // The same argument in the ANSI code page, or `argv` came from elsewhere (a test).
    char ansi[4096];
    const int size =
        WideCharToMultiByte(CP_ACP, 0, wide[i], -1, ansi, sizeof ansi, nullptr, nullptr);
    if (size <= 0 || std::string(ansi) != argv[i]) {
      LocalFree(wide);
      return std::vector<std::string>(argv, argv + argc);
    }
    arguments.push_back(WideToUtf8(wide[i]));
  }
  LocalFree(wide);
  return arguments;
}

void HostTakeParentConsole() {
  // A program of the GUI subsystem has no console of its own; started from one (by fqm.com or
  // a command prompt) it takes that one, for its output, Ctrl+C and the console's clearing.
  // Started from the desktop there is none, and it stays without.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  took_parent_console = true;
  // Streams that the starter gave no handle for go to the console now.
  if (_fileno(stdout) < 0) std::freopen("CONOUT$", "w", stdout);
  if (_fileno(stderr) < 0) std::freopen("CONOUT$", "w", stderr);
}

void HostExit(int code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));  // not reached
}

void HostPrepareProcess() {
  // The program starts no other: its own output goes to nobody else (wine would hand it on to
  // its desktop process, which outlives the program).
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, 0);
  }
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const UINT code_page = GetConsoleOutputCP();
  if (code_page != 0 && code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    console_code_page = code_page;
  }
  timeBeginPeriod(1);
}

void HostRestoreConsole() {
  if (console_code_page != 0) SetConsoleOutputCP(console_code_page);
}

bool HostErrorsStayInSight() {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) return false;
  // The console stays when another program shares it: the command prompt, beyond fqm.com
  // whose console this program took (a double-clicked fqm.com's console closes with it).
  DWORD processes[3];
  return GetConsoleProcessList(processes, 3) > (took_parent_console ? 2u : 1u);
}

void HostClearConsole() {
  // The console's window alone: what the buffer holds above it (the scrollback from before
  // the program) stays.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  const COORD top{0, info.srWindow.Top};
  const DWORD rows = static_cast<DWORD>(info.srWindow.Bottom - info.srWindow.Top + 1);
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * rows;
  DWORD done = 0;
  FillConsoleOutputCharacterW(out, L' ', cells, top, &done);
  FillConsoleOutputAttribute(out, info.wAttributes, cells, top, &done);
  SetConsoleCursorPosition(out, top);
}

void HostWriteConsole(const std::string& utf8) {
  std::fflush(stdout);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    // A console takes the text as UTF-16, whatever its code page.
    const std::wstring wide = Utf8ToWide(utf8);
    DWORD written = 0;
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

void HostWatchStopRequests(void (*request)(int exit_code)) {
  stop_request = request;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  std::thread(WatchSession).detach();
}

}  // namespace pc
