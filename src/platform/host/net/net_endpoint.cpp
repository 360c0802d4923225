// SPDX-License-Identifier: GPL-2.0-or-later
// Host:port texts of the socket seam, the same on every host.
#include <string>

#include "platform/host/net/net_socket.h"

namespace pc {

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
    error = "\"" + text + "\": the port is a number up to 65535";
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
