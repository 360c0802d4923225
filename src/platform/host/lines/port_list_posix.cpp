// SPDX-License-Identifier: GPL-2.0-or-later
// The serial ports of a Linux host, from sysfs and /dev/serial/by-id, under FQM_DEVICE_ROOT.
// A port is found by its node's name (ttyUSB0 in /sys/class/tty), never by its device number,
// so a tree of links built by a test is read as a real one is.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/host/lines/port_list.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

std::string Root() {
  const char* root = std::getenv("FQM_DEVICE_ROOT");
  std::string text = root == nullptr ? "" : root;
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// The first line of a sysfs attribute; "" for anything but a regular file (a FIFO or a device
// in its place is not waited on).
std::string Attribute(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat info;
  char buffer[4096];
  ssize_t got = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  std::string line(buffer, got > 0 ? static_cast<size_t>(got) : 0);
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// The last part of where a link points, one step ("../../ttyUSB0" -> "ttyUSB0"); "" when
// `link` is not a link.
std::string LinkName(const fs::path& link) {
  std::error_code error;
  if (!fs::is_symlink(link, error)) return "";
  return fs::read_symlink(link, error).filename().string();
}

// The tty class entry of `path`: its own name where sysfs knows it, else the name its link
// points to, followed a few steps (a by-id link, a link of the user's own).
std::string TtyName(const std::string& root, const std::string& path) {
  fs::path at = path;
  std::error_code error;
  for (int step = 0; step < 8; ++step) {
    const std::string name = at.filename().string();
    if (!name.empty() && fs::exists(root + "/sys/class/tty/" + name + "/device", error)) {
      return name;
    }
    if (!fs::is_symlink(at, error)) return "";
    const fs::path target = fs::read_symlink(at, error);
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return "";
}

// Node name -> by-id link, the first in name order where several point at one node.
std::map<std::string, std::string> StableNames(const std::string& root) {
  std::map<std::string, std::string> names;
  std::error_code error;
  const std::string folder = root + "/dev/serial/by-id";
  std::vector<std::string> links;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    links.push_back(entry.path().string());
  }
  std::sort(links.begin(), links.end());
  for (const std::string& link : links) {
    const std::string node = LinkName(link);
    if (!node.empty() && names.count(node) == 0) names[node] = link;
  }
  return names;
}

// The node a board's header UART has: /dev/serial0 names it on a Raspberry Pi (ttyAMA0 or the
// mini UART ttyS0, as the firmware set it up); "" where there is no such name.
std::string HeaderUart(const std::string& root) {
  return LinkName(root + "/dev/serial0");
}

// The driver of the hardware behind the tty `entry`. Newer kernels put a port and a controller
// of their serial-base bus (drivers "port" and "ctrl") between the tty and the UART: those are
// passed over for the driver of the hardware above them.
std::string DriverOf(const fs::path& entry) {
  std::error_code error;
  fs::path at = fs::canonical(entry / "device", error);
  if (error) return "";
  for (int step = 0; step < 3 && !at.empty(); ++step, at = at.parent_path()) {
    const fs::path driver = fs::read_symlink(at / "driver", error);
    if (error) return "";
    if (driver.string().find("/serial-base/") == std::string::npos) {
      return driver.filename().string();
    }
  }
  return "";
}

// A built-in UART is really there when sysfs names a port type for it (0 is "unknown", what
// the kernel's spare ttyS entries show), or, where it gives no type, when a driver other than
// the spare ports' serial8250 has taken it.
bool UartPresent(const fs::path& entry, const std::string& driver) {
  const std::string type = Attribute(entry / "type");
  if (!type.empty()) return type != "0";
  return !driver.empty() && driver != "serial8250";
}

void ReadUsb(const fs::path& entry, const std::string& root, PortInfo& port) {
  std::error_code error;
  fs::path at = fs::canonical(entry, error);
  if (error) return;
  const fs::path top = fs::path(root + "/sys");
  for (; !at.empty() && at != at.root_path() && at != top; at = at.parent_path()) {
    if (fs::exists(at / "idVendor", error)) {
      port.usb = true;
      port.vendor_product = Attribute(at / "idVendor") + ":" + Attribute(at / "idProduct");
      port.manufacturer = Attribute(at / "manufacturer");
      port.product = Attribute(at / "product");
      port.serial = Attribute(at / "serial");
      return;
    }
  }
}

void NoteAccess(PortInfo& port) {
  port.may_open = ::access(port.node.c_str(), R_OK | W_OK) == 0;
  port.group.clear();
  port.group_in_database = false;
  struct stat node;
  if (port.may_open || ::stat(port.node.c_str(), &node) != 0) return;
  if ((node.st_mode & 060) != 060) return;  // no group may: only its owner
  const group* entry = getgrgid(node.st_gid);
  port.group = entry != nullptr ? entry->gr_name : std::to_string(node.st_gid);
  const passwd* user = getpwuid(geteuid());
  if (user == nullptr) return;
  if (user->pw_gid == node.st_gid) port.group_in_database = true;
  for (char** member = entry != nullptr ? entry->gr_mem : nullptr;
       member != nullptr && *member != nullptr; ++member) {
    if (std::string(*member) == user->pw_name) port.group_in_database = true;
  }
}

}  // namespace

std::vector<PortInfo> ListPorts() {
  const std::string root = Root();
  const std::map<std::string, std::string> stable = StableNames(root);
  const std::string header = HeaderUart(root);
  std::vector<PortInfo> ports;
  std::error_code error;
  for (const fs::directory_entry& item : fs::directory_iterator(root + "/sys/class/tty", error)) {
    const fs::path entry = item.path();
    const std::string name = entry.filename().string();
    // Virtual terminals and pseudo-terminals have no device behind them.
    if (!fs::exists(entry / "device", error)) continue;
    PortInfo port;
    port.node = root + "/dev/" + name;
    if (!fs::exists(port.node, error)) continue;
    port.driver = DriverOf(entry);
    ReadUsb(entry, root, port);
    if (!port.usb && !UartPresent(entry, port.driver)) continue;
    const auto link = stable.find(name);
    port.name = link != stable.end() ? link->second : port.node;
    if (!port.usb && name == header) {
      port.header = true;
      port.name = root + "/dev/serial0";
    }
    const std::string latency = Attribute(entry / "device" / "latency_timer");
    if (!latency.empty()) port.latency_ms = std::atoi(latency.c_str());
    NoteAccess(port);
    ports.push_back(port);
  }
  // By the name that stays when an adapter is plugged in again (its by-id link), so that it
  // keeps its place whatever node it has this time.
  std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
    return NodeNameBefore(fs::path(a.name).filename().string(),
                          fs::path(b.name).filename().string());
  });
  return ports;
}

bool FindPort(const std::string& path, PortInfo& port) {
  const std::string name = TtyName(Root(), path);
  for (const PortInfo& candidate : ListPorts()) {
    if (candidate.name == path || candidate.node == path ||
        (!name.empty() && fs::path(candidate.node).filename() == name)) {
      port = candidate;
      return true;
    }
  }
  return false;
}

std::string AccessAdvice(const PortInfo& port) {
  if (port.may_open) return "";
  const passwd* user = getpwuid(geteuid());
  const std::string name = user != nullptr ? user->pw_name : std::to_string(geteuid());
  if (port.group.empty()) {
    return "user " + name + " may not open " + port.node + ": only its owner may";
  }
  if (port.group_in_database) {
    return "user " + name + " is in group " + port.group + ", which may open " + port.node +
           ", but this session is not yet: log out and in again";
  }
  return "user " + name + " may not open " + port.node + ": group " + port.group +
         " may; add the user to it with `sudo adduser " + name + " " + port.group +
         "`, then log out and in again";
}

std::string AccessAdviceFor(const std::string& path) {
  PortInfo port;
  if (!FindPort(path, port)) port.node = path;
  NoteAccess(port);
  return AccessAdvice(port);
}

int LatencyTimer(const std::string& path) {
  const std::string root = Root();
  const std::string name = TtyName(root, path);
  if (name.empty()) return -1;
  const std::string value = Attribute(root + "/sys/class/tty/" + name + "/device/latency_timer");
  return value.empty() ? -1 : std::atoi(value.c_str());
}

std::string LatencyAdvice(const std::string& path, int latency_ms) {
  if (latency_ms <= 1) return "";
  return path + ": the adapter's latency timer stays at " + std::to_string(latency_ms) +
         " ms although low latency was asked for: that costs about " + std::to_string(latency_ms) +
         " ms a point; a udev rule sets it to 1 ms (an example: "
         "/usr/share/doc/fqm/examples/99-fqm-serial-latency.rules)";
}

}  // namespace pc
