// SPDX-License-Identifier: GPL-2.0-or-later
// The host's serial devices on Windows: COM ports, read by the machine's loop: one overlapped read
// of one byte in flight, whose event the loop waits on. Wine's serial emulation shapes the reads:
// one byte at a time, waiting with no time-outs (read time-outs there never complete, and
// WaitCommEvent costs tens of milliseconds a byte).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/dos.h"
#include "platform/host/lines/com_settings.h"
#include "platform/host/lines/host_line.h"
#include "platform/host/lines/port_list.h"
#include "platform/host/system/translate.h"
#include "platform/host/system/win32_text.h"

namespace pc {

namespace {

// What a port looked like before we took it, for the exit hook, which touches only these
// fixed slots.
struct SavedPort {
  std::atomic<HANDLE> handle{nullptr};
  DCB settings{};
  COMMTIMEOUTS timeouts{};
};

constexpr int kSlots = 8;
SavedPort saved_ports[kSlots];
std::once_flag hook_registered;

void RestorePort(SavedPort& saved, HANDLE handle) {
  SetCommState(handle, &saved.settings);
  SetCommTimeouts(handle, &saved.timeouts);
}

void RestoreAllPorts() {
  for (SavedPort& saved : saved_ports) {
    const HANDLE handle = saved.handle.load();
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) RestorePort(saved, handle);
  }
}

// One write in flight: the byte must stay put until the port has taken it.
struct WriteSlot {
  OVERLAPPED overlapped{};
  uint8_t byte = 0;
  bool pending = false;
};

class ComLine : public SerialLine {
 public:
  ComLine(std::string label, HANDLE port, int slot, HANDLE claim)
      : label_(std::move(label)), port_(port), slot_(slot), claim_(claim) {
    read_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (WriteSlot& write : writes_)
      write.overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~ComLine() override { Shutdown(); }

  std::string Description() const override { return label_; }

  // Reading starts once the line knows where its bytes go.
  void Connect(LineSink* sink) override {
    SerialLine::Connect(sink);
    if (!shut_down_) StartRead();
  }

  void Configure(const LineFrame& line) override {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port_, &dcb)) return;
    const ComFrame frame = ComFrameFor(line);
    dcb.BaudRate = frame.baud;
    dcb.ByteSize = frame.byte_size;
    dcb.Parity = frame.parity;
    dcb.StopBits = frame.stop_bits;
    dcb.fParity = frame.parity_check;
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fDtrControl = (lines_ & 0x01) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = (lines_ & 0x02) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    SetCommState(port_, &dcb);
  }

  void ModemControl(uint8_t lines) override {
    // A port without modem lines (wine's on a pseudo-terminal) refuses: nothing is lost.
    lines_ = lines;
    EscapeCommFunction(port_, (lines & 0x01) ? SETDTR : CLRDTR);
    EscapeCommFunction(port_, (lines & 0x02) ? SETRTS : CLRRTS);
  }

  // The port opened: what waits in the driver is from before (the read in flight stays).
  void Discard() override { PurgeComm(port_, PURGE_RXCLEAR); }

  void CharacterWritten(uint8_t byte, Nanos, Nanos) override {
    // Never waits: a port that does not take bytes (a far end that stopped reading) loses
    // them, and a port that is gone refuses them at once (error 21).
    WriteSlot& write = writes_[next_write_];
    if (write.pending) {
      DWORD done = 0;
      if (!GetOverlappedResult(port_, &write.overlapped, &done, FALSE) &&
          GetLastError() == ERROR_IO_INCOMPLETE) {
        return;
      }
      write.pending = false;
    }
    write.byte = byte;
    ResetEvent(write.overlapped.hEvent);
    if (!WriteFile(port_, &write.byte, 1, nullptr, &write.overlapped)) {
      if (GetLastError() != ERROR_IO_PENDING) return;
      write.pending = true;
    }
    next_write_ = (next_write_ + 1) % kWrites;
  }

  intptr_t ReadHandle() const override {
    return reading_.load() ? reinterpret_cast<intptr_t>(read_.hEvent) : -1;
  }

  // Takes the byte of the read in flight and starts the next, as long as they complete.
  bool ReadReady() override {
    while (reading_.load()) {
      DWORD got = 0;
      if (!GetOverlappedResult(port_, &read_, &got, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) return false;
        Failed();
        return false;
      }
      if (got == 1) {
        pause_ms_ = 0;
        sink_->Received(&byte_, 1);
      }
      StartRead();
    }
    return false;
  }

  // A failed read (109 or 21 when the port has gone, a driver's error) makes the line silent
  // for a while, then it is tried again, waiting longer each time up to a second, so that it
  // never spins.
  bool UpkeepDue() const override {
    return !shut_down_ && !reading_.load() && Now() >= retry_at_.load();
  }
  bool Upkeep() override {
    DWORD errors = 0;
    ClearCommError(port_, &errors, nullptr);
    StartRead();
    return false;
  }

  void Shutdown() override {
    if (shut_down_) return;
    shut_down_ = true;
    CancelIoEx(port_, nullptr);
    DWORD done = 0;
    if (reading_.load()) GetOverlappedResult(port_, &read_, &done, TRUE);
    reading_.store(false);
    if (read_.hEvent != nullptr) CloseHandle(read_.hEvent);
    read_.hEvent = nullptr;
    for (WriteSlot& write : writes_) {
      if (write.pending) GetOverlappedResult(port_, &write.overlapped, &done, TRUE);
      write.pending = false;
      if (write.overlapped.hEvent != nullptr) CloseHandle(write.overlapped.hEvent);
      write.overlapped.hEvent = nullptr;
    }
    RestorePort(saved_ports[slot_], port_);
    saved_ports[slot_].handle.store(nullptr);
    CloseHandle(port_);
    CloseHandle(claim_);
  }

 private:
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void StartRead() {
    ResetEvent(read_.hEvent);
    if (!ReadFile(port_, &byte_, 1, nullptr, &read_) && GetLastError() != ERROR_IO_PENDING) {
      Failed();
      return;
    }
    reading_.store(true);
  }
  void Failed() {
    reading_.store(false);
    pause_ms_ = std::min<int64_t>(1000, pause_ms_ == 0 ? 10 : 2 * pause_ms_);
    retry_at_.store(Now() + pause_ms_);
  }

  static constexpr int kWrites = 16;
  std::string label_;
  HANDLE port_;
  int slot_;
  HANDLE claim_;
  uint8_t lines_ = 0;
  WriteSlot writes_[kWrites];
  int next_write_ = 0;
  OVERLAPPED read_{};
  uint8_t byte_ = 0;  // the read in flight's
  std::atomic<bool> reading_{false};
  std::atomic<int64_t> retry_at_{0};
  int64_t pause_ms_ = 0;
  bool shut_down_ = false;
};

// Windows keeps a serial port to one program by itself; wine does not. A named mutex for the
// port keeps two runs of fqm apart there too: nullptr when another run holds it.
HANDLE ClaimPort(const std::string& path) {
  std::wstring name = L"Local\\fqm-serial-port-" + Utf8ToWide(path);
  std::replace(name.begin() + 6, name.end(), L'\\', L'/');
  const HANDLE claim = CreateMutexW(nullptr, FALSE, name.c_str());
  if (claim != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(claim);
    return nullptr;
  }
  return claim != nullptr ? claim : INVALID_HANDLE_VALUE;
}

}  // namespace

// On Windows COMn names the host's own ports.
HostResult CheckHostLine(const std::string& wiring) {
  if (!ComDevicePath(wiring).empty()) return {};
  return HostResult{
      HostOp::kCheck, wiring, 0, HostCodeKind::kNotHostDevice,
      Tr("%s is not a serial port name: give COM1, COM2, ... (Device Manager lists the ports "
         "under Ports (COM & LPT)), a network line (tcp:HOST:PORT, rfc2217://HOST:PORT) or sim",
         {wiring})};
}

bool SameHostDevice(const std::string& first, const std::string& second) {
  const std::string path = ComDevicePath(first);
  return !path.empty() && path == ComDevicePath(second);
}

std::unique_ptr<SerialLine> OpenHostLine(const std::string& name, HostResult& failure) {
  const std::string path = ComDevicePath(name);
  const std::string label = ComPortLabel(name);
  if (path.empty()) {
    failure = HostResult{HostOp::kOpenDevice, name, 0, HostCodeKind::kNotPortName};
    return nullptr;
  }
  const HostResult in_use{HostOp::kOpenDevice, label, 0, HostCodeKind::kInUse};
  const HANDLE claim = ClaimPort(path);
  if (claim == nullptr) {
    failure = in_use;
    return nullptr;
  }
  const std::wstring wide_path = Utf8ToWide(path);
  // No sharing: one port, one program, as Windows keeps serial ports anyway.
  const HANDLE port = CreateFileW(wide_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    const DWORD open_error = GetLastError();
    CloseHandle(claim);
    if (open_error == ERROR_ACCESS_DENIED || open_error == ERROR_SHARING_VIOLATION) {
      failure = in_use;
    } else {
      failure = HostResult{HostOp::kOpenDevice, label, static_cast<int>(open_error),
                           HostCodeKind::kWin32};
    }
    return nullptr;
  }
  DCB original{};
  original.DCBlength = sizeof original;
  COMMTIMEOUTS original_timeouts{};
  if (!GetCommState(port, &original) || !GetCommTimeouts(port, &original_timeouts)) {
    CloseHandle(port);
    CloseHandle(claim);
    failure = HostResult{HostOp::kOpenDevice, label, 0, HostCodeKind::kNotSerialPort};
    return nullptr;
  }
  int slot = -1;
  for (int i = 0; i < kSlots && slot < 0; ++i) {
    HANDLE free_slot = nullptr;
    if (saved_ports[i].handle.compare_exchange_strong(free_slot, INVALID_HANDLE_VALUE)) slot = i;
  }
  if (slot < 0) {
    CloseHandle(port);
    CloseHandle(claim);
    failure = HostResult{HostOp::kOpenDevice, label, 0, HostCodeKind::kTooManyPorts};
    return nullptr;
  }
  SavedPort& saved = saved_ports[slot];
  saved.settings = original;
  saved.timeouts = original_timeouts;
  // Reads wait for their byte however long it takes; writes never time out.
  COMMTIMEOUTS timeouts{};
  SetCommTimeouts(port, &timeouts);
  // Whatever waited on the port before it was ours is not an answer to anything we ask.
  PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
  saved.handle.store(port);
  std::call_once(hook_registered, [] { AtProgramExit(RestoreAllPorts); });
  CheckLatency(name);
  return std::make_unique<ComLine>(label, port, slot, claim);
}

}  // namespace pc
