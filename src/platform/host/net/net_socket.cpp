// SPDX-License-Identifier: GPL-2.0-or-later
// The socket seam's policy, the same on every host: each address of a name tried in turn
// within one time limit, the first address that can be bound listened on, sending all of a
// buffer; and the host:port texts. The host's primitives are in the twins.
#include "platform/host/net/net_socket.h"

#include <chrono>
#include <string>

#include "platform/host/net/net_host.h"
#include "platform/host/system/translate.h"

namespace pc {

NetSocket& NetSocket::operator=(NetSocket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    stop_ = other.stop_;
    ready_ = other.ready_;
    other.handle_ = kNone;
    other.stop_ = kNone;
    other.ready_ = kNone;
  }
  return *this;
}

NetSocket NetSocket::Connect(const NetEndpoint& endpoint, int timeout_ms, HostResult& failure) {
  net_host::Start();
  const auto deadline = NetClock::now() + std::chrono::milliseconds(timeout_ms);
  const auto lookup = Resolve(endpoint.host, endpoint.port, false, deadline);
  failure = LookupResult(lookup, endpoint.host);
  if (failure.failed()) return NetSocket();
  failure = HostResult{HostOp::kConnect, "", 0, HostCodeKind::kNoAddress};
  for (const addrinfo* address = lookup->list; address != nullptr; address = address->ai_next) {
    const intptr_t handle = net_host::ConnectOne(*address, deadline, failure);
    if (handle != net_host::kNoHandle) {
      failure = {};
      return NetSocket(handle);
    }
    if (RemainingMs(deadline) == 0) break;
  }
  // The time that ran out is the whole limit, whichever address it ran out on.
  if (failure.kind == HostCodeKind::kTimeout) failure.code = timeout_ms;
  return NetSocket();
}

NetSocket NetSocket::Listen(const NetEndpoint& endpoint, HostResult& failure) {
  net_host::Start();
  const auto lookup =
      Resolve(endpoint.host, endpoint.port, true, NetClock::now() + std::chrono::seconds(10));
  failure = LookupResult(lookup, endpoint.host);
  if (failure.failed()) return NetSocket();
  failure = HostResult{HostOp::kListen, "", 0, HostCodeKind::kNoAddress};
  for (const addrinfo* address = lookup->list; address != nullptr; address = address->ai_next) {
    const intptr_t handle = net_host::ListenOne(*address, failure);
    if (handle != net_host::kNoHandle) {
      failure = {};
      return NetSocket(handle);
    }
  }
  return NetSocket();
}

bool NetSocket::SendAll(const uint8_t* data, size_t count, int timeout_ms) const {
  const auto deadline = NetClock::now() + std::chrono::milliseconds(timeout_ms);
  while (count > 0) {
    const long sent = SendSome(data, count);
    if (sent < 0) return false;
    data += sent;
    count -= static_cast<size_t>(sent);
    if (count == 0) break;
    if (!net_host::WaitWritable(handle_, RemainingMs(deadline))) return false;
  }
  return true;
}

uint16_t NetSocket::LocalPort() const {
  sockaddr_storage address{};
  if (!net_host::LocalAddress(handle_, address)) return 0;
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return 0;
}
bool ParseEndpoint(const std::string& text, NetEndpoint& endpoint, std::string& error,
                   const char* default_host) {
  std::string host, port;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      error = "\"" + text + "\" is not [ADDRESS]:PORT";
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.find(':') != std::string::npos) {
      error = "\"" + text + "\": an IPv6 address goes in brackets, [ADDRESS]:PORT";
      return false;
    }
  } else if (default_host != nullptr) {
    host = default_host;
    port = text;
  } else {
    error = "\"" + text + "\" is not HOST:PORT";
    return false;
  }
  if (host.empty()) {
    error = "\"" + text + "\" names no host";
    return false;
  }
  if (port.empty()) {
    error = "\"" + text + "\" names no port";
    return false;
  }
  // A port is a number from 0 to 65535, written in decimal: the host's lookup would take a
  // larger one modulo 65536 (70000 as 4464) and a name as a service.
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stol(port) > 65535) {
    error = Tr("\"%s\": the port is a number up to 65535", {text});
    return false;
  }
  endpoint = {host, port};
  return true;
}

std::string EndpointText(const NetEndpoint& endpoint) {
  if (endpoint.host.find(':') != std::string::npos) {
    return "[" + endpoint.host + "]:" + endpoint.port;
  }
  return endpoint.host + ":" + endpoint.port;
}

}  // namespace pc
