// SPDX-License-Identifier: GPL-2.0-or-later
// The host's words for its error numbers on POSIX hosts, and for a serial device refused.
#include <netdb.h>

#include <cstring>

#include "platform/host/system/host_result.h"
#include "platform/host/system/translate.h"

namespace pc {

std::string HostCodeText(HostCodeKind kind, int code) {
  if (kind == HostCodeKind::kLookup) return gai_strerror(code);
  if (kind == HostCodeKind::kWin32) return Tr("Windows error %s", {std::to_string(code)});
  return std::strerror(code);
}

std::string HostDeviceMessage(const HostResult& result) {
  if (result.kind == HostCodeKind::kInUse) {
    return Tr("%s is in use%s: one serial device serves one program",
              {result.subject, result.detail});
  }
  if (result.kind == HostCodeKind::kTooManyPorts) {
    return Tr("cannot open %s: too many serial devices open", {result.subject});
  }
  return Tr("cannot open %s: %s", {result.subject, HostReason(result)});
}

}  // namespace pc
