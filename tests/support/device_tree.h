// SPDX-License-Identifier: GPL-2.0-or-later
// A device tree of a test's own for FQM_DEVICE_ROOT: sysfs entries in the shapes the kernel
// gives USB serial adapters and built-in UARTs, /dev nodes that are links to pseudo-terminals
// (or anything else) and /dev/serial/by-id links to them.
#pragma once
#include <string>

#include "support/test_support.h"

class DeviceTree {
 public:
  const std::string& root() const { return dir_.path(); }
  // An adapter served by a usb-serial driver (ftdi_sio, ch341, ...): the tty under
  // .../usb1/BUS/BUS:1.0/NAME/tty/NAME, its driver on the port; `latency_ms` >= 0 gives it a
  // latency timer. Returns the by-id path (root + /dev/serial/by-id/...).
  std::string AddUsbSerial(const std::string& name, const std::string& bus, const std::string& ids,
                           const std::string& manufacturer, const std::string& product,
                           const std::string& serial, const std::string& driver,
                           const std::string& node_target, int latency_ms = -1);
  // A CDC-ACM adapter: the tty under .../usb1/BUS/BUS:1.0/tty/NAME, the driver on the
  // interface.
  std::string AddAcm(const std::string& name, const std::string& bus, const std::string& ids,
                     const std::string& manufacturer, const std::string& product,
                     const std::string& serial, const std::string& node_target);
  // A built-in UART with sysfs port type `type` (0: no UART there) and its driver.
  void AddUart(const std::string& name, int type, const std::string& driver,
               const std::string& node_target);
  // The same on a kernel with the serial-base bus: the tty under a port and a controller of
  // that bus (drivers "port" and "ctrl") below the hardware, which `driver` serves.
  void AddSerialBaseUart(const std::string& name, int type, const std::string& driver,
                         const std::string& node_target);
  // A UART of a board's own chip, as a Raspberry Pi has: the tty under
  // /sys/devices/platform/soc/DEVICE/tty/NAME, its driver `driver` on bus `bus` ("amba" for
  // uart-pl011, "platform" for bcm2835-aux-uart), sysfs port type `type`.
  void AddBoardUart(const std::string& name, const std::string& device, const std::string& bus,
                    const std::string& driver, int type, const std::string& node_target);
  // /dev/ALIAS as a link to node NAME (serial0 -> ttyS0, as a Pi's firmware sets it up).
  void AddAlias(const std::string& alias, const std::string& name);
  // Points node NAME (root/dev/NAME) at `target` (the pseudo-terminal of a new plug-in).
  void Repoint(const std::string& name, const std::string& target);
  std::string Node(const std::string& name) const { return root() + "/dev/" + name; }

 private:
  std::string ById(const std::string& manufacturer, const std::string& product,
                   const std::string& serial, const std::string& name, bool acm);
  void UsbDevice(const std::string& folder, const std::string& ids, const std::string& manufacturer,
                 const std::string& product, const std::string& serial);
  TempDir dir_;
};
