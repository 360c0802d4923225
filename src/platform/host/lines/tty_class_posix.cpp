// SPDX-License-Identifier: GPL-2.0-or-later
// Which device files are serial ports, from sysfs and /proc/devices.
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/host/lines/tty_class.h"
#include "platform/host/system/translate.h"

namespace pc {

namespace {

bool IsPtyMultiplexer(dev_t rdev) {
#ifdef __linux__
  return rdev == makedev(5, 2);  // /dev/ptmx and /dev/pts/ptmx
#else
  (void)rdev;
  return false;
#endif
}

// The terminals of the system itself: the virtual consoles (/dev/tty0 to /dev/tty63), the
// controlling terminal (/dev/tty) and the system console (/dev/console). They are of the tty
// class but no serial port: a tuning word would go to the screen.
bool IsConsole(dev_t rdev) {
#ifdef __linux__
  return (major(rdev) == 4 && minor(rdev) < 64) || rdev == makedev(5, 0) || rdev == makedev(5, 1);
#else
  (void)rdev;
  return false;
#endif
}

// The terminal this program runs in: its controlling terminal, or the terminal its standard
// input, output or error is. Tuning words would go to the user's screen, and the exclusive
// mode would outlive a killed run there.
bool IsOwnTerminal(dev_t rdev) {
  struct stat own;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::isatty(fd) == 1 && ::fstat(fd, &own) == 0 && S_ISCHR(own.st_mode) && own.st_rdev == rdev)
      return true;
  }
  const int terminal = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (terminal < 0) return false;
  const bool same = ::fstat(terminal, &own) == 0 && own.st_rdev == rdev;
  ::close(terminal);
  return same;
}

// The driver class of character device `rdev` as sysfs names it ("tty", "mem", "watchdog"),
// "" when sysfs has no entry for it, "?" when sysfs cannot be read at all.
std::string DeviceClass(dev_t rdev) {
  const std::string entry =
      "/sys/dev/char/" + std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev));
  char target[PATH_MAX];
  const ssize_t length = ::readlink((entry + "/subsystem").c_str(), target, sizeof target - 1);
  if (length > 0) {
    const std::string subsystem(target, static_cast<size_t>(length));
    return subsystem.substr(subsystem.rfind('/') + 1);
  }
  struct stat folder;
  return ::stat("/sys/dev/char", &folder) == 0 ? "" : "?";
}

// The driver of character major `number` in /proc/devices ("pts", "ttyS"), "" if none; the
// errno in `error` when the list cannot be read.
std::string DriverOf(unsigned number, int& error) {
  std::string name;
  error = 0;
  FILE* devices = std::fopen("/proc/devices", "r");
  if (devices == nullptr) error = errno;
  if (devices != nullptr) {
    char line[128];
    bool characters = false;
    while (name.empty() && std::fgets(line, sizeof line, devices) != nullptr) {
      if (line[0] != ' ' && std::isdigit(static_cast<unsigned char>(line[0])) == 0) {
        characters = std::strncmp(line, "Character", 9) == 0;
        continue;
      }
      unsigned major_number = 0;
      char driver[64];
      if (characters && std::sscanf(line, "%u %63s", &major_number, driver) == 2 &&
          major_number == number) {
        name = driver;
      }
    }
    std::fclose(devices);
  }
  return name;
}

}  // namespace

// Only character devices of the tty class are serial ports. Pseudo-terminal slaves are of that
// class but have no sysfs entry: they are known by their driver. The multiplexer that makes
// new pseudo-terminals is a tty too, but no line to anything. Where sysfs cannot be read (not
// Linux, or not mounted) every character device passes, and the open finds out whether it is
// a terminal.
HostResult SerialPortCheck(const std::string& path, const struct stat& device) {
  const char* what = nullptr;
  if (S_ISREG(device.st_mode)) {
    what = Tr("a file");
  } else if (S_ISDIR(device.st_mode)) {
    what = Tr("a folder");
  } else if (!S_ISCHR(device.st_mode)) {
    what = S_ISBLK(device.st_mode) ? Tr("a block device") : Tr("not a device");
  }
  std::string kind;
  if (what == nullptr && IsOwnTerminal(device.st_rdev)) {
    what = Tr("the terminal this program runs in");
  } else if (what == nullptr) {
    const std::string device_class = DeviceClass(device.st_rdev);
    if (device_class == "tty") {
      if (IsConsole(device.st_rdev)) {
        kind = Tr("a console or virtual terminal of the system");
      } else if (IsPtyMultiplexer(device.st_rdev)) {
        kind = Tr("the pseudo-terminal multiplexer; give a pseudo-terminal's /dev/pts/N");
      } else {
        return {};
      }
    } else if (device_class.empty()) {
      int error = 0;
      if (DriverOf(major(device.st_rdev), error) == "pts") return {};
      // Out of file handles (or the like), the driver is not known: said as that.
      if (error == EMFILE || error == ENFILE || error == ENOMEM) {
        return HostErrno(HostOp::kOpenDevice, path, error);
      }
      kind = Tr("a character device of no tty class");
    } else if (device_class == "?") {
      return {};
    } else {
      kind = Tr("a %s device", {device_class});
    }
    what = kind.c_str();
  }
  HostResult failure{HostOp::kOpenDevice, path, 0, HostCodeKind::kNotSerialPort};
  failure.detail = what;
  return failure;
}

}  // namespace pc
