// SPDX-License-Identifier: GPL-2.0-or-later
// What the host offers as the line behind an emulated UART: its own serial devices. On POSIX
// hosts a tty device (/dev/ttyUSB0, /dev/ttyS0, a /dev/pts/N pseudo-terminal) through termios
// (host_line_posix.cpp), on Windows a COM port (COM1, \\.\COM12, a USB adapter's port) through
// the Win32 communications API (host_line_win32.cpp). Either way: opened for this program
// alone, its waiting input dropped, raw, the UART's rate and frame, DTR and RTS from its MCR
// where the device has modem lines; the original settings come back when the line is shut down
// and on every way out of the program. A device that goes away behaves as a silent one; on
// POSIX, where the port list knows it (a stable name, a node), it is looked for at the same
// path until it is back, and then has the line's settings again. The machine's loop reads the
// device; the line has no thread of its own.
#pragma once
#include <memory>
#include <string>

#include "platform/hardware/serial_line.h"
#include "platform/host/system/host_result.h"

namespace pc {

// Whether `wiring` can name one of the host's devices, before anything is opened; a kCheck
// failure of kNotHostDevice if not (on POSIX the emulated PC's own names COM1 ... are refused,
// on Windows anything that is not a port name).
HostResult CheckHostLine(const std::string& wiring);
// Opens the device for this program alone (on POSIX an advisory lock and the tty's exclusive
// mode); on failure returns nullptr and the failure of kOpenDevice, naming the device and,
// where it is held, the process that holds it.
std::unique_ptr<SerialLine> OpenHostLine(const std::string& wiring, HostResult& failure);
// True when the two wirings name the same device (under any of its names).
bool SameHostDevice(const std::string& first, const std::string& second);

}  // namespace pc
