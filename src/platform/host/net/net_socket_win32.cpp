// SPDX-License-Identifier: GPL-2.0-or-later
// The socket seam on Windows (Winsock 2). Sockets stay non-blocking; the waits are WSAPoll.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h:
#include <mstcpip.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/host/net/net_lookup.h"
#include "platform/host/net/net_socket.h"
#include "platform/host/system/win32_text.h"

namespace {

using Clock = NetClock;
constexpr auto kReason = [](int e) { return Win32ErrorText(static_cast<DWORD>(e)); };

// Winsock is started once, on first use, and left running until the process ends.
void StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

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

bool Wait(SOCKET socket, short events, int timeout_ms) {
  WSAPOLLFD wait{socket, events, 0};
  return WSAPoll(&wait, 1, timeout_ms) != 0;  // an error: the call that follows tells
}

// One address: a non-blocking connect, waited for until `deadline`.
SOCKET ConnectOne(const addrinfo& address, Clock::time_point deadline, std::string& error) {
  const SOCKET socket = NewSocket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (socket == INVALID_SOCKET) {
    error = Win32ErrorText(WSAGetLastError());
    return INVALID_SOCKET;
  }
  if (::connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
      error = Win32ErrorText(WSAGetLastError());
      closesocket(socket);
      return INVALID_SOCKET;
    }
    WSAPOLLFD wait{socket, POLLWRNORM, 0};
    if (WSAPoll(&wait, 1, RemainingMs(deadline)) == 0) {
      closesocket(socket);
      error = "timed out";
      return INVALID_SOCKET;
    }
    int so_error = 0;
    int length = sizeof so_error;
    getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &length);
    if (so_error != 0 || (wait.revents & (POLLERR | POLLHUP))) {
      error = Win32ErrorText(so_error != 0 ? so_error : WSAECONNREFUSED);
      closesocket(socket);
      return INVALID_SOCKET;
    }
  }
  TuneConnection(socket);
  return socket;
}

// A shutdown does not wake a thread that waits to read on Windows (or under wine) as it does on
// POSIX hosts: each socket that is waited on has a stop event, which ShutdownBoth sets.
std::mutex stop_mutex;
std::map<SOCKET, HANDLE> stop_events;

HANDLE StopEvent(SOCKET socket) {
  std::lock_guard<std::mutex> lock(stop_mutex);
  HANDLE& event = stop_events[socket];
  if (event == nullptr) event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

enum class Readable { kYes, kTimedOut, kStopped };

// Waits until `socket` has bytes, a connection to accept or its end, or is stopped.
Readable WaitToRead(SOCKET socket, int timeout_ms) {
  const HANDLE stop = StopEvent(socket);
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

NetSocket& NetSocket::operator=(NetSocket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

NetSocket NetSocket::Connect(const NetEndpoint& endpoint, int timeout_ms, std::string& error) {
  StartWinsock();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const auto lookup = Resolve(endpoint.host, endpoint.port, false, deadline);
  if (!ResolveOrSay(lookup, endpoint.host, kReason, error)) return NetSocket();
  std::string last_error = "no address";
  for (const addrinfo* address = lookup->list; address != nullptr; address = address->ai_next) {
    const SOCKET socket = ConnectOne(*address, deadline, last_error);
    if (socket != INVALID_SOCKET) return NetSocket(static_cast<intptr_t>(socket));
    if (RemainingMs(deadline) == 0) break;
  }
  error = last_error == "timed out"
              ? "timed out after " + std::to_string((timeout_ms + 999) / 1000) + " s"
              : last_error;
  return NetSocket();
}

NetSocket NetSocket::Listen(const NetEndpoint& endpoint, std::string& error) {
  StartWinsock();
  const auto lookup =
      Resolve(endpoint.host, endpoint.port, true, Clock::now() + std::chrono::seconds(10));
  if (!ResolveOrSay(lookup, endpoint.host, kReason, error)) return NetSocket();
  error = "no address";
  for (const addrinfo* address = lookup->list; address != nullptr; address = address->ai_next) {
    const SOCKET socket = NewSocket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (socket == INVALID_SOCKET) continue;
    if (::bind(socket, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0 &&
        ::listen(socket, 4) == 0) {
      return NetSocket(static_cast<intptr_t>(socket));
    }
    error = Win32ErrorText(WSAGetLastError());
    closesocket(socket);
  }
  return NetSocket();
}

NetSocket NetSocket::Accept(std::string& error) const {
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
    const int failure = WSAGetLastError();
    if (failure != WSAEWOULDBLOCK && failure != WSAECONNRESET && failure != WSAEINTR) {
      error = Win32ErrorText(failure);
      return NetSocket();
    }
    if (WaitToRead(listener, -1) == Readable::kStopped) {
      error = "the socket was shut down";
      return NetSocket();
    }
  }
}

uint16_t NetSocket::LocalPort() const {
  sockaddr_storage address{};
  int length = sizeof address;
  if (getsockname(static_cast<SOCKET>(handle_), reinterpret_cast<sockaddr*>(&address), &length) !=
      0) {
    return 0;
  }
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return 0;
}

long NetSocket::SendSome(const uint8_t* data, size_t count) const {
  const int sent = ::send(static_cast<SOCKET>(handle_), reinterpret_cast<const char*>(data),
                          static_cast<int>(std::min<size_t>(count, 1u << 30)), 0);
  if (sent >= 0) return sent;
  return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

bool NetSocket::SendAll(const uint8_t* data, size_t count, int timeout_ms) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (count > 0) {
    const long sent = SendSome(data, count);
    if (sent < 0) return false;
    data += sent;
    count -= static_cast<size_t>(sent);
    if (count == 0) break;
    if (!Wait(static_cast<SOCKET>(handle_), POLLWRNORM, RemainingMs(deadline))) return false;
  }
  return true;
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
    if (WaitToRead(socket, -1) == Readable::kStopped) return 0;
  }
}

bool NetSocket::WaitReadable(int timeout_ms) const {
  return WaitToRead(static_cast<SOCKET>(handle_), timeout_ms) != Readable::kTimedOut;
}

void NetSocket::ShutdownBoth() const {
  if (!valid()) return;
  ::shutdown(static_cast<SOCKET>(handle_), SD_BOTH);  // fails on a listening socket: no matter
  SetEvent(StopEvent(static_cast<SOCKET>(handle_)));
}

void NetSocket::Close() {
  if (valid()) {
    {
      std::lock_guard<std::mutex> lock(stop_mutex);
      const auto found = stop_events.find(static_cast<SOCKET>(handle_));
      if (found != stop_events.end()) {
        CloseHandle(found->second);
        stop_events.erase(found);
      }
    }
    closesocket(static_cast<SOCKET>(handle_));
  }
  handle_ = kNone;
}
