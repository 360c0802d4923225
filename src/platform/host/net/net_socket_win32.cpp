// SPDX-License-Identifier: GPL-2.0-or-later
// The socket seam's primitives on Windows (Winsock 2). Sockets stay non-blocking. The waits to
// send and to connect are WSAPoll; the waits to read are on events, so that ShutdownBoth can end
// them (a shutdown alone does not wake a waiting reader there).
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h:
#include <mstcpip.h>
#include <windows.h>

#include <algorithm>

#include "platform/host/net/net_host.h"
#include "platform/host/net/net_socket.h"
#include "platform/host/system/win32_text.h"

namespace pc {

namespace {

// A socket of our own: not inherited by programs started later, non-blocking.
SOCKET NewSocket(int family, int type, int protocol) {
  const SOCKET made = WSASocketW(family, type, protocol, nullptr, 0,
                                 WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (made == INVALID_SOCKET) return made;
  u_long on = 1;
  ioctlsocket(made, FIONBIO, &on);
  return made;
}

void TuneConnection(SOCKET socket) {
  const BOOL on = TRUE;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  // A peer that vanished without a word is noticed within about half a minute.
  tcp_keepalive keepalive{1, 10000, 5000};
  DWORD returned = 0;
  WSAIoctl(socket, SIO_KEEPALIVE_VALS, &keepalive, sizeof keepalive, nullptr, 0, &returned, nullptr,
           nullptr);
}

enum class Readable { kYes, kTimedOut, kStopped };

// Waits until `socket` has bytes, a connection to accept or its end, or `stop` is set.
Readable WaitToRead(SOCKET socket, HANDLE stop, int timeout_ms) {
  const WSAEVENT ready = WSACreateEvent();
  WSAEventSelect(socket, ready, FD_READ | FD_ACCEPT | FD_CLOSE);
  const HANDLE events[2] = {stop, ready};
  const DWORD woken = WaitForMultipleObjects(
      2, events, FALSE, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  WSAEventSelect(socket, nullptr, 0);
  WSACloseEvent(ready);
  if (woken == WAIT_OBJECT_0) return Readable::kStopped;
  return woken == WAIT_TIMEOUT ? Readable::kTimedOut : Readable::kYes;
}

}  // namespace

namespace net_host {

// Winsock is started once, on first use, and left running until the process ends.
void Start() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

// A non-blocking connect, waited for until `deadline`.
intptr_t ConnectOne(const addrinfo& address, NetClock::time_point deadline, HostResult& failure) {
  const SOCKET socket = NewSocket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (socket == INVALID_SOCKET) {
    failure = HostResult{HostOp::kConnect, "", WSAGetLastError(), HostCodeKind::kWin32};
    return kNoHandle;
  }
  if (::connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
      failure = HostResult{HostOp::kConnect, "", WSAGetLastError(), HostCodeKind::kWin32};
      closesocket(socket);
      return kNoHandle;
    }
    WSAPOLLFD wait{socket, POLLWRNORM, 0};
    if (WSAPoll(&wait, 1, RemainingMs(deadline)) == 0) {
      closesocket(socket);
      failure = HostResult{HostOp::kConnect, "", 0, HostCodeKind::kTimeout};
      return kNoHandle;
    }
    int so_error = 0;
    int length = sizeof so_error;
    getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &length);
    if (so_error != 0 || (wait.revents & (POLLERR | POLLHUP))) {
      failure = HostResult{HostOp::kConnect, "", so_error != 0 ? so_error : WSAECONNREFUSED,
                           HostCodeKind::kWin32};
      closesocket(socket);
      return kNoHandle;
    }
  }
  TuneConnection(socket);
  return static_cast<intptr_t>(socket);
}

intptr_t ListenOne(const addrinfo& address, HostResult& failure) {
  const SOCKET socket = NewSocket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (socket == INVALID_SOCKET) {
    failure = HostResult{HostOp::kListen, "", WSAGetLastError(), HostCodeKind::kWin32};
    return kNoHandle;
  }
  if (::bind(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0 &&
      ::listen(socket, 4) == 0) {
    return static_cast<intptr_t>(socket);
  }
  failure = HostResult{HostOp::kListen, "", WSAGetLastError(), HostCodeKind::kWin32};
  closesocket(socket);
  return kNoHandle;
}

bool WaitWritable(intptr_t handle, int timeout_ms) {
  WSAPOLLFD wait{static_cast<SOCKET>(handle), POLLWRNORM, 0};
  return WSAPoll(&wait, 1, timeout_ms) != 0;  // an error: the call that follows tells
}

}  // namespace net_host

NetSocket::NetSocket(intptr_t handle)
    : handle_(handle),
      stop_(reinterpret_cast<intptr_t>(CreateEventW(nullptr, TRUE, FALSE, nullptr))) {}

NetSocket NetSocket::Accept(HostResult& failure) const {
  const SOCKET listener = static_cast<SOCKET>(handle_);
  for (;;) {
    const SOCKET socket = ::accept(listener, nullptr, nullptr);
    if (socket != INVALID_SOCKET) {
      SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
      u_long on = 1;
      ioctlsocket(socket, FIONBIO, &on);
      TuneConnection(socket);
      return NetSocket(static_cast<intptr_t>(socket));
    }
    const int failed = WSAGetLastError();
    if (failed != WSAEWOULDBLOCK && failed != WSAECONNRESET && failed != WSAEINTR) {
      failure = HostResult{HostOp::kAccept, "", failed, HostCodeKind::kWin32};
      return NetSocket();
    }
    if (WaitToRead(listener, reinterpret_cast<HANDLE>(stop_), -1) == Readable::kStopped) {
      failure = HostResult{HostOp::kAccept, "", WSAESHUTDOWN, HostCodeKind::kWin32};
      return NetSocket();
    }
  }
}

bool net_host::LocalAddress(intptr_t handle, sockaddr_storage& address) {
  int length = sizeof address;
  return getsockname(static_cast<SOCKET>(handle), reinterpret_cast<sockaddr*>(&address), &length) ==
         0;
}

long NetSocket::SendSome(const uint8_t* data, size_t count) const {
  const int sent = ::send(static_cast<SOCKET>(handle_), reinterpret_cast<const char*>(data),
                          static_cast<int>(std::min<size_t>(count, 1u << 30)), 0);
  if (sent >= 0) return sent;
  return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

long NetSocket::Receive(uint8_t* buffer, size_t size) const {
  const SOCKET socket = static_cast<SOCKET>(handle_);
  for (;;) {
    const int got = ::recv(socket, reinterpret_cast<char*>(buffer),
                           static_cast<int>(std::min<size_t>(size, 1u << 30)), 0);
    if (got >= 0) return got;
    const int failure = WSAGetLastError();
    if (failure == WSAESHUTDOWN) return 0;  // after ShutdownBoth, as at the connection's end
    if (failure != WSAEWOULDBLOCK) return -1;
    if (WaitToRead(socket, reinterpret_cast<HANDLE>(stop_), -1) == Readable::kStopped) return 0;
  }
}

long NetSocket::ReceiveNow(uint8_t* buffer, size_t size) const {
  // The event is set again by the next arrival once recv has taken what is there.
  if (ready_ != kNone) WSAResetEvent(reinterpret_cast<HANDLE>(ready_));
  const int got = ::recv(static_cast<SOCKET>(handle_), reinterpret_cast<char*>(buffer),
                         static_cast<int>(std::min<size_t>(size, 1u << 30)), 0);
  if (got >= 0) return got;
  const int failure = WSAGetLastError();
  if (failure == WSAESHUTDOWN) return 0;
  return failure == WSAEWOULDBLOCK ? kNothingYet : -1;
}

intptr_t NetSocket::ReadyHandle() {
  if (ready_ == kNone && valid()) {
    // An auto-reset event (which Winsock takes as well as its own manual one): one arrival
    // wakes one of the machine's sleepers.
    const HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WSAEventSelect(static_cast<SOCKET>(handle_), ready, FD_READ | FD_CLOSE);
    ready_ = reinterpret_cast<intptr_t>(ready);
  }
  return ready_;
}

bool NetSocket::WaitReadable(int timeout_ms) const {
  return WaitToRead(static_cast<SOCKET>(handle_), reinterpret_cast<HANDLE>(stop_), timeout_ms) !=
         Readable::kTimedOut;
}

void NetSocket::ShutdownBoth() const {
  if (!valid()) return;
  ::shutdown(static_cast<SOCKET>(handle_), SD_BOTH);  // fails on a listening socket: no matter
  SetEvent(reinterpret_cast<HANDLE>(stop_));
}

void NetSocket::Close() {
  if (valid()) closesocket(static_cast<SOCKET>(handle_));
  if (stop_ != kNone && stop_ != 0) CloseHandle(reinterpret_cast<HANDLE>(stop_));
  if (ready_ != kNone && ready_ != 0) WSACloseEvent(reinterpret_cast<HANDLE>(ready_));
  handle_ = kNone;
  stop_ = kNone;
  ready_ = kNone;
}

}  // namespace pc
