// SPDX-License-Identifier: GPL-2.0-or-later
// What both hosts' port lists share: the order of node names and the lines that show a port.
#include "platform/host/lines/port_list.h"

#include <cctype>
#include <cstdio>

#include "platform/host/system/terminal_text.h"

namespace pc {

namespace {

// Splits "ttyUSB12" into "ttyUSB" and 12 (-1 without a number at its end).
void SplitName(const std::string& name, std::string& letters, long& number) {
  size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  letters = name.substr(0, digits);
  number = digits < name.size() && name.size() - digits < 10 ? std::stol(name.substr(digits)) : -1;
}

}  // namespace

bool NodeNameBefore(const std::string& a, const std::string& b) {
  std::string a_letters, b_letters;
  long a_number = 0, b_number = 0;
  SplitName(a, a_letters, a_number);
  SplitName(b, b_letters, b_number);
  if (a_letters != b_letters) return a_letters < b_letters;
  if (a_number != b_number) return a_number < b_number;
  return a < b;
}

std::string DescribePort(const PortInfo& port) {
  // Every part but this program's own words comes from the device or the host.
  std::string line = TerminalText(port.name);
  if (port.node != port.name) line += " (" + TerminalText(port.node) + ")";
  line += ":";
  std::string parts;
  auto add = [&parts](const std::string& part) {
    if (part.empty()) return;
    parts += parts.empty() ? " " : ", ";
    parts += TerminalText(part);
  };
  if (port.usb) {
    add(port.vendor_product.empty() ? "USB" : "USB " + port.vendor_product);
  } else {
    add("built-in UART");
  }
  add(port.friendly);
  add(port.manufacturer);
  add(port.product);
  if (!port.serial.empty()) add("serial " + port.serial);
  if (!port.driver.empty()) add("driver " + port.driver);
  line += parts;
  if (port.may_open) return line + "; may be opened";
  return line + "; " + TerminalText(AccessAdvice(port), kTerminalLineLimit);
}

std::string PortListing() {
  std::string text;
  for (const PortInfo& port : ListPorts()) text += DescribePort(port) + "\n";
  return text.empty() ? "fqm: no serial ports found\n" : text;
}

void CheckLatency(const std::string& path) {
  const std::string advice = LatencyAdvice(path, LatencyTimer(path));
  if (!advice.empty()) {
    std::fprintf(stderr, "fqm: %s\n", TerminalText(advice, kTerminalLineLimit).c_str());
  }
}

}  // namespace pc
