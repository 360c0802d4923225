// SPDX-License-Identifier: GPL-2.0-or-later
// The host's words for its error numbers on Windows: errno's from the C library, Win32 and
// Winsock numbers (a name lookup's among them) from the system's messages; a serial port
// refused in the terms of Device Manager.
#include <cstring>

#include "platform/host/system/host_result.h"
#include "platform/host/system/translate.h"
#include "platform/host/system/win32_text.h"

namespace pc {

std::string HostCodeText(HostCodeKind kind, int code) {
  if (kind == HostCodeKind::kErrno) return std::strerror(code);
  return Win32ErrorText(static_cast<DWORD>(code));
}

std::string HostDeviceMessage(const HostResult& result) {
  const std::string& name = result.subject;
  switch (result.kind) {
    case HostCodeKind::kNotPortName:
      return Tr(
          "%s is not a serial port name: give COM1, COM2, ... (Device Manager lists them "
          "under Ports (COM & LPT)) or sim",
          {name});
    case HostCodeKind::kWin32:
      if (result.code == ERROR_FILE_NOT_FOUND || result.code == ERROR_PATH_NOT_FOUND) {
        return Tr(
            "cannot open %s: there is no such port (Device Manager lists the ports under "
            "Ports (COM & LPT))",
            {name});
      }
      break;
    default:
      break;
  }
  return Tr("cannot open %s: %s", {name, HostReason(result)});
}

}  // namespace pc
