// SPDX-License-Identifier: GPL-2.0-or-later
// The serial ports this host has, found without sending anything to any of them: on Linux from
// sysfs and /dev/serial/by-id (port_list_posix.cpp), on Windows from SetupAPI's COM-port
// interface class with the registry's SERIALCOMM map as the fallback (port_list_win32.cpp).
// FQM_DEVICE_ROOT=DIR makes DIR stand for / (DIR/sys/..., DIR/dev/...), so tests can build a
// tree of their own; every path below then starts with DIR.
#pragma once
#include <string>
#include <vector>

namespace pc {

struct PortInfo {
  std::string name;            // the stable name: the by-id link where there is one, else node
  std::string node;            // the device node (/dev/ttyUSB0, COM5)
  std::string vendor_product;  // USB "0403:6001", "" for others
  std::string manufacturer, product, serial, driver;  // "" where not known
  std::string friendly;                               // Windows: the name Device Manager shows
  bool usb = false;                                   // a USB serial adapter (else a built-in UART)
  bool header = false;             // a built-in UART on a board's header (a Raspberry Pi's serial0)
  bool may_open = true;            // this user may open the node
  std::string group;               // when not: the group that may
  bool group_in_database = false;  // ... which the user is in, though not in this session
  int latency_ms = -1;             // the adapter's latency timer where one can be read
};

// The ports present, in the order of their stable names' last parts, numbers as numbers
// (ttyS2 before ttyS10, usb-..._A9 before usb-..._A10, COM2 before COM10).
std::vector<PortInfo> ListPorts();
// The port whose stable name or node is `path` (a by-id link, a node, a link to one); false
// when none is.
bool FindPort(const std::string& path, PortInfo& port);
// Whether name `a` comes before `b`: text as text, each run of digits as a number (ttyS2
// before ttyS10, COM2 before COM10).
bool NodeNameBefore(const std::string& a, const std::string& b);
// Whether the chooser offers `port` like an adapter: a USB adapter or a header UART (it has a
// connector); other built-in UARTs alone bring no chooser up.
inline bool HasConnector(const PortInfo& port) {
  return port.usb || port.header;
}
// One line for `fqm --ports` (without its line end).
std::string DescribePort(const PortInfo& port);
// What `fqm --ports` prints: a line for each port present, or one saying there are none.
std::string PortListing();
// Why this user may not open `port` and how to change that ("" when it may).
std::string AccessAdvice(const PortInfo& port);
// The same for the device at `path` (a node, a by-id link, any link to one), for the message
// when opening it is refused.
std::string AccessAdviceFor(const std::string& path);
// The adapter's latency timer in ms, read back from the host after the line asked for low
// latency; -1 when the host tells none.
int LatencyTimer(const std::string& path);
// What the latency timer costs and how to lower it, "" when it is low enough.
std::string LatencyAdvice(const std::string& path, int latency_ms);
// After low latency was asked for: the adapter's latency timer as the host reads it back, and
// a line on standard error where it holds answers back longer than it need.
void CheckLatency(const std::string& path);

}  // namespace pc
