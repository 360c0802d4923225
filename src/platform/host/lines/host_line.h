// SPDX-License-Identifier: GPL-2.0-or-later
// A host serial device (/dev/ttyUSB0, /dev/ttyS0, a /dev/pts/N pseudo-terminal) as the line
// behind an emulated UART: raw mode, the UART's rate and frame, DTR and RTS from its MCR where
// the device has modem lines. The original settings come back when the line is shut down and
// on every way out of the program. A device that goes away behaves as a silent one; where the
// port list knows it (a stable name, a node), it is looked for at the same path until it is
// back, and then has the line's settings again. Input that waits on the device is flushed when
// the line opens and when the program opens the port (DTR rises). The machine's loop reads the
// device; the line has no thread of its own.
#pragma once
#include <memory>
#include <string>

#include "platform/hardware/serial_line.h"
#include "platform/host/system/host_result.h"

namespace pc {

// Opens `path` for this program alone (an advisory lock and the tty's exclusive mode); on
// failure returns nullptr and the failure of kOpenDevice, naming the device and, where it is
// held, the process that holds it.
std::unique_ptr<SerialLine> OpenTtyLine(const std::string& path, HostResult& failure);
// True when the two paths name the same device (or file).
bool SameTtyDevice(const std::string& first, const std::string& second);

}  // namespace pc
