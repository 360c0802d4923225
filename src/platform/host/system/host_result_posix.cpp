// SPDX-License-Identifier: GPL-2.0-or-later
// The host's words for its error numbers on POSIX hosts, and for a serial device refused.
#include <netdb.h>

#include <cstring>

#include "platform/host/system/host_result.h"

namespace pc {

std::string HostCodeText(HostCodeKind kind, int code) {
  if (kind == HostCodeKind::kLookup) return gai_strerror(code);
  if (kind == HostCodeKind::kWin32) return "Windows error " + std::to_string(code);
  return std::strerror(code);
}

std::string HostDeviceMessage(const HostResult& result) {
  if (result.kind == HostCodeKind::kInUse) {
    return result.subject + " is in use" + result.detail + ": one serial device serves one program";
  }
  if (result.kind == HostCodeKind::kTooManyPorts) {
    return "cannot open " + result.subject + ": too many serial devices open";
  }
  return "cannot open " + result.subject + ": " + HostReason(result);
}

}  // namespace pc
