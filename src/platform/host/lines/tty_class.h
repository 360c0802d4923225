// SPDX-License-Identifier: GPL-2.0-or-later
// What may be opened as a host serial device: a character device of the tty class (a serial
// port, a USB adapter, a pseudo-terminal), decided from the device's numbers alone, before
// anything opens it.
#pragma once
#include <sys/stat.h>

#include <string>

#include "platform/host/system/host_result.h"

namespace pc {

// Nothing failed when `device` (the stat of `path`) is a serial port; else kNotSerialPort
// with what it is.
HostResult SerialPortCheck(const std::string& path, const struct stat& device);

}  // namespace pc
