// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/host/lines/tty_reopen.h"
#ifdef __linux__
#include <linux/serial.h>
#endif

#include <cerrno>
#include <cstdio>

#include "platform/host/lines/port_list.h"
#include "platform/host/system/translate.h"

namespace pc {

// Only the lookup's yes or no counts; OpenTtyLine passes it to the line as its reconnect choice.
bool FoundAgainByName(const std::string& path) {
  PortInfo port;
  return FindPort(path, port);
}

HostResult ReopenTty(const std::string& path, termios& original, void* serial, bool& has_serial,
                     int& fd) {
  has_serial = false;
  // O_NONBLOCK keeps the open from waiting for a carrier, which would hold up the reader thread
  // and its shutdown.
  fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return HostErrno(HostOp::kOpenDevice, path, errno);
  if (!isatty(fd) || tcgetattr(fd, &original) != 0) {
    ::close(fd);
    // ReopenDevice looks at `fd` alone, so -1 is what makes AwaitDevice try again.
    fd = -1;
    return HostResult(HostOp::kOpenDevice, path, 0, HostCodeKind::kNotSerialPort,
                      Tr("not a terminal"));
  }
  // LOCK_NB fails at once on a held device instead of blocking the reader.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    fd = -1;
    return HostResult(HostOp::kOpenDevice, path, 0, HostCodeKind::kInUse);
  }
  ioctl(fd, TIOCEXCL);
#ifdef __linux__
  auto* flags = static_cast<serial_struct*>(serial);
  has_serial = flags != nullptr && ioctl(fd, TIOCGSERIAL, flags) == 0;
  if (has_serial) {
    // Changed in a copy, so `serial` keeps the flags RestoreDevice later puts back.
    serial_struct faster = *flags;
    faster.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &faster);
  }
#else
  (void)serial;
#endif
  return {};
}

}  // namespace pc
