// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/device_tree.h"

#ifndef _WIN32
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Builds a fake sysfs and /dev tree below root(), where each Add method lays down the attribute
// files and folders of a port, then the links that lead from its class entry to its device and
// driver, and last its /dev node. Link targets are mostly relative, so they resolve inside the
// tree and not on the host. Several are spelled out by hand with a fixed number of "../" steps, so
// this path has to keep its depth and match the copies of it in the class links of AddUsbSerial
// and AddAcm.
const char kUsbBus[] = "sys/devices/pci0000:00/0000:00:14.0/usb1/";

// Creates missing parent folders first and ends the text with a newline, as sysfs attributes do.
void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  WriteFile(path, text + "\n");
}

// Removes an old link first, because create_symlink throws when the name is taken; adding the same
// port twice therefore replaces its links. The target is not checked and may dangle; a relative
// one counts from the link's own folder.
void Link(const std::string& target, const std::string& link) {
  fs::create_directories(fs::path(link).parent_path());
  fs::remove(link);
  fs::create_symlink(target, link);
}

}  // namespace

void DeviceTree::UsbDevice(const std::string& folder, const std::string& ids,
                           const std::string& manufacturer, const std::string& product,
                           const std::string& serial) {
  // `ids` is four characters, a separator and the rest: "1234:abcd" gives idVendor 1234 and
  // idProduct abcd. Fewer than five characters make substr(5) throw.
  Write(folder + "/idVendor", ids.substr(0, 4));
  Write(folder + "/idProduct", ids.substr(5));
  Write(folder + "/manufacturer", manufacturer);
  Write(folder + "/product", product);
  Write(folder + "/serial", serial);
}

std::string DeviceTree::ById(const std::string& manufacturer, const std::string& product,
                             const std::string& serial, const std::string& name, bool acm) {
  std::string id =
      "usb-" + manufacturer + "_" + product + "_" + serial + (acm ? "-if00" : "-if00-port0");
  // Spaces become underscores, so "My Co" and "Port A" with serial 7 give
  // usb-My_Co_Port_A_7-if00-port0.
  for (char& c : id) {
    if (c == ' ') c = '_';
  }
  const std::string link = root() + "/dev/serial/by-id/" + id;
  // Leads to the /dev node and not to the node's own target, so the by-id path still works after
  // Repoint.
  Link("../../" + name, link);
  return link;
}

std::string DeviceTree::AddUsbSerial(const std::string& name, const std::string& bus,
                                     const std::string& ids, const std::string& manufacturer,
                                     const std::string& product, const std::string& serial,
                                     const std::string& driver, const std::string& node_target,
                                     int latency_ms) {
  const std::string device = root() + "/" + kUsbBus + bus;
  UsbDevice(device, ids, manufacturer, product, serial);
  const std::string port = device + "/" + bus + ":1.0/" + name;
  fs::create_directories(port + "/tty/" + name);
  // Seven steps up from BUS/BUS:1.0/NAME reach sys. A `bus` or `name` with a slash in it would
  // break the count.
  Link("../../../../../../../bus/usb-serial/drivers/" + driver, port + "/driver");
  fs::create_directories(root() + "/sys/bus/usb-serial/drivers/" + driver);
  // A latency of 0 is written too; just a negative one leaves the file out.
  if (latency_ms >= 0) Write(port + "/latency_timer", std::to_string(latency_ms));
  // Three steps up from tty/NAME is the interface folder, so `device` resolves to the port, where
  // the driver link and latency timer are.
  Link("../../../" + name, port + "/tty/" + name + "/device");
  Link(std::string("../../devices/pci0000:00/0000:00:14.0/usb1/") + bus + "/" + bus + ":1.0/" +
           name + "/tty/" + name,
       root() + "/sys/class/tty/" + name);
  Link(node_target, Node(name));
  return ById(manufacturer, product, serial, name, false);
}

std::string DeviceTree::AddAcm(const std::string& name, const std::string& bus,
                               const std::string& ids, const std::string& manufacturer,
                               const std::string& product, const std::string& serial,
                               const std::string& node_target) {
  const std::string device = root() + "/" + kUsbBus + bus;
  UsbDevice(device, ids, manufacturer, product, serial);
  const std::string interface = device + "/" + bus + ":1.0";
  fs::create_directories(interface + "/tty/" + name);
  // One step fewer than for a usb-serial port, since the driver sits on the interface and there is
  // no port folder between.
  Link("../../../../../../bus/usb/drivers/cdc_acm", interface + "/driver");
  fs::create_directories(root() + "/sys/bus/usb/drivers/cdc_acm");
  // Here `device` resolves to the interface itself, two folders above the tty.
  Link("../../../" + bus + ":1.0", interface + "/tty/" + name + "/device");
  Link(std::string("../../devices/pci0000:00/0000:00:14.0/usb1/") + bus + "/" + bus + ":1.0/tty/" +
           name,
       root() + "/sys/class/tty/" + name);
  Link(node_target, Node(name));
  return ById(manufacturer, product, serial, name, true);
}

void DeviceTree::AddUart(const std::string& name, int type, const std::string& driver,
                         const std::string& node_target) {
  const std::string port = root() + "/sys/devices/platform/serial8250/" + name;
  // Writing the type also creates the port and tty folders that the links below go into.
  Write(port + "/tty/" + name + "/type", std::to_string(type));
  Link("../../../../bus/platform/drivers/" + driver, port + "/driver");
  fs::create_directories(root() + "/sys/bus/platform/drivers/" + driver);
  Link("../../../" + name, port + "/tty/" + name + "/device");
  Link("../../devices/platform/serial8250/" + name + "/tty/" + name,
       root() + "/sys/class/tty/" + name);
  Link(node_target, Node(name));
}

void DeviceTree::AddSerialBaseUart(const std::string& name, int type, const std::string& driver,
                                   const std::string& node_target) {
  // What follows the first four characters of the name numbers the hardware: ttyS0 gives 00:00,
  // its controller 00:00:0 and its port 00:00:0.0, each nested in the one before. A name shorter
  // than four characters throws.
  const std::string hardware = root() + "/sys/devices/pnp0/00:0" + name.substr(4);
  const std::string ctrl = hardware + "/" + hardware.substr(hardware.rfind('/') + 1) + ":0";
  const std::string port = ctrl + "/" + ctrl.substr(ctrl.rfind('/') + 1) + ".0";
  Write(port + "/tty/" + name + "/type", std::to_string(type));
  const std::string bus = root() + "/sys/bus/";
  for (const auto& [at, driver_path] : {std::pair{hardware, "pnp/drivers/" + driver},
                                        std::pair{ctrl, std::string("serial-base/drivers/ctrl")},
                                        std::pair{port, std::string("serial-base/drivers/port")}}) {
    fs::create_directories(bus + driver_path);
    // The three levels lie at different depths, so the way up is computed: three steps from the
    // hardware, four from the controller, five from the port.
    Link(fs::relative(bus + driver_path, at).string(), at + "/driver");
  }
  Link("../../../" + port.substr(port.rfind('/') + 1), port + "/tty/" + name + "/device");
  Link(fs::relative(port + "/tty/" + name, root() + "/sys/class/tty").string(),
       root() + "/sys/class/tty/" + name);
  Link(node_target, Node(name));
}

void DeviceTree::AddBoardUart(const std::string& name, const std::string& device,
                              const std::string& bus, const std::string& driver, int type,
                              const std::string& node_target) {
  const std::string port = root() + "/sys/devices/platform/soc/" + device;
  Write(port + "/tty/" + name + "/type", std::to_string(type));
  Link("../../../../bus/" + bus + "/drivers/" + driver, port + "/driver");
  fs::create_directories(root() + "/sys/bus/" + bus + "/drivers/" + driver);
  // Resolves to the DEVICE folder, which carries the driver link.
  Link("../../../" + device, port + "/tty/" + name + "/device");
  Link("../../devices/platform/soc/" + device + "/tty/" + name, root() + "/sys/class/tty/" + name);
  Link(node_target, Node(name));
}

void DeviceTree::AddAlias(const std::string& alias, const std::string& name) {
  // Relative to /dev, so the alias follows the node when Repoint moves it.
  Link(name, Node(alias));
}

void DeviceTree::Repoint(const std::string& name, const std::string& target) {
  const std::string node = Node(name);
  const std::string fresh = node + ".new";
  fs::remove(fresh);
  fs::create_symlink(target, fresh);
  // Renaming over the old link swaps it in one step, so a program polling the node never finds it
  // missing, as it could between the remove and create in Link. The rename acts on the link
  // itself, not on what it points to.
  fs::rename(fresh, node);
}
#endif  // _WIN32
