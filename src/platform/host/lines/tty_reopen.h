// SPDX-License-Identifier: GPL-2.0-or-later
// What the tty line does around its device beyond the first open: whether a device that went away
// is looked for again, and opening it again.
#pragma once
#include <termios.h>

#include <string>

#include "platform/host/system/host_result.h"

namespace pc {

// Whether a device that goes away is looked for again at `path`: where the port list knows it
// (a USB adapter or UART by node or stable name), not a pseudo-terminal, whose number another
// program may have by then.
bool FoundAgainByName(const std::string& path);
// Opens `path` again as the first open took it (for this program alone, low latency asked
// for) into `fd`; its settings before in `original` and, where `serial` is given and the
// driver has them, the serial flags (`has_serial`). A failure (`fd` -1) while it is not there,
// not a terminal or held.
HostResult ReopenTty(const std::string& path, termios& original, void* serial, bool& has_serial,
                     int& fd);

}  // namespace pc
