// SPDX-License-Identifier: GPL-2.0-or-later
// A Windows serial port (COM1, COM5, \\.\COM12, a USB adapter's port) as the line behind an
// emulated UART, through the Win32 communications API: opened for this program alone, its
// waiting input dropped, the UART's rate and frame, DTR and RTS from its MCR where the port has
// them. The original settings come back when the line is shut down and on every way out of the
// program. A port that goes away (an adapter unplugged) behaves as a silent line.
#pragma once
#include <memory>
#include <string>

#include "platform/hardware/serial_line.h"
#include "platform/host/system/host_result.h"

namespace pc {

// Opens port `name` (see ComDevicePath); on failure returns nullptr and the failure of
// kOpenDevice, naming it.
std::unique_ptr<SerialLine> OpenComLine(const std::string& name, HostResult& failure);

}  // namespace pc
