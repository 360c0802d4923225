// SPDX-License-Identifier: GPL-2.0-or-later
// The small socket seam under the network serial lines and fqm-sim: host:port texts, name
// resolution and connecting within a time limit, listening, and moving bytes. This header needs
// none of the host's socket headers; those are included by the lookup (net_lookup.h) and the
// host twins alone. The policy and the host:port texts are net_socket.cpp's, the host's
// primitives are in net_socket_posix.cpp and net_socket_win32.cpp (Winsock).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/system/host_result.h"

namespace pc {

struct NetEndpoint {
  std::string host;  // a name, an IPv4 address or an IPv6 address (without brackets)
  std::string port;  // a number or a service name
};

// "HOST:PORT", "[IPV6]:PORT"; with `default_host` set, also a bare "PORT". False, saying why,
// for anything else.
bool ParseEndpoint(const std::string& text, NetEndpoint& endpoint, std::string& error,
                   const char* default_host = nullptr);
// The endpoint as a user writes it: "host:port", "[::1]:port".
std::string EndpointText(const NetEndpoint& endpoint);

class NetSocket {
 public:
  NetSocket() = default;
  ~NetSocket() { Close(); }
  NetSocket(NetSocket&& other) noexcept
      : handle_(other.handle_), stop_(other.stop_), ready_(other.ready_) {
    other.handle_ = kNone;
    other.stop_ = kNone;
    other.ready_ = kNone;
  }
  NetSocket& operator=(NetSocket&& other) noexcept;
  NetSocket(const NetSocket&) = delete;
  NetSocket& operator=(const NetSocket&) = delete;

  bool valid() const { return handle_ != kNone; }
  // The host's own handle, for a program that waits on several at once (fqm-sim).
  intptr_t native() const { return handle_; }

  // A TCP connection to `endpoint`, name resolution included, within `timeout_ms`; each
  // address the name has is tried in turn. Bytes go out at once (no Nagle delay) and the
  // connection is kept alive. On failure an invalid socket and the failure: of the lookup
  // (naming the host), or of the connect (without a subject: the caller names the address).
  static NetSocket Connect(const NetEndpoint& endpoint, int timeout_ms, HostResult& failure);
  // Listening on `endpoint` (port "0": any free port); the failure as Connect's.
  static NetSocket Listen(const NetEndpoint& endpoint, HostResult& failure);
  // The next connection to a listening socket; waits for it.
  NetSocket Accept(HostResult& failure) const;
  // The port this socket is bound to, 0 if none.
  uint16_t LocalPort() const;

  // Sends what the host takes at once: the count taken (maybe 0), -1 when the connection is gone.
  long SendSome(const uint8_t* data, size_t count) const;
  // Sends all of it, waiting up to `timeout_ms` for room; false when that fails.
  bool SendAll(const uint8_t* data, size_t count, int timeout_ms) const;
  // Waits for bytes: the count read, 0 at the end of the connection (also after ShutdownBoth),
  // -1 on an error.
  long Receive(uint8_t* buffer, size_t size) const;
  // True when bytes (or the end) can be read within `timeout_ms` (-1: no limit).
  bool WaitReadable(int timeout_ms) const;
  // Takes what has arrived without waiting: the count read, 0 at the end of the connection,
  // -1 on an error, kNothingYet when nothing waits.
  static constexpr long kNothingYet = -2;
  long ReceiveNow(uint8_t* buffer, size_t size) const;
  // What a program that waits on several handles at once waits on for bytes (or the end): the
  // socket itself on POSIX; on Windows an event tied to it, made on the first call, from then
  // on the socket's only way to wait (ReceiveNow, not Receive).
  intptr_t ReadyHandle();
  // Ends the connection both ways: a Receive waiting on another thread returns.
  void ShutdownBoth() const;
  void Close();

 private:
  static constexpr intptr_t kNone = -1;
  // Takes over the host's `handle` (on Windows with a stop event of its own).
  explicit NetSocket(intptr_t handle);
  intptr_t handle_ = kNone;
  // Windows: the event that ShutdownBoth sets, which ends a wait to read (a shutdown alone
  // does not there).
  intptr_t stop_ = kNone;
  intptr_t ready_ = kNone;  // Windows: the event of ReadyHandle
};

}  // namespace pc
