// SPDX-License-Identifier: GPL-2.0-or-later
// The host's words for its error numbers on Windows: errno's from the C library, Win32 and
// Winsock numbers (a name lookup's among them) from the system's messages.
#include <cstring>

#include "platform/host/system/host_result.h"
#include "platform/host/system/win32_text.h"

std::string HostCodeText(HostCodeKind kind, int code) {
  if (kind == HostCodeKind::kErrno) return std::strerror(code);
  return Win32ErrorText(static_cast<DWORD>(code));
}
