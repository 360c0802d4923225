// SPDX-License-Identifier: GPL-2.0-or-later
// What may be opened as a host serial device: a character device of the tty class (a serial
// port, a USB adapter, a pseudo-terminal), decided from the device's numbers alone, before
// anything opens it.
#pragma once
#include <sys/stat.h>

#include <string>

// True when `device` (the stat of `path`) is a serial port; else false, and `error` says
// "PATH is not a serial port (WHAT IT IS)".
bool IsSerialPort(const std::string& path, const struct stat& device, std::string& error);
