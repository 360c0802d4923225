// SPDX-License-Identifier: GPL-2.0-or-later
// What both hosts' port lists share: the order of node names and the lines that show a port.
#include "platform/host/lines/port_list.h"

#include <cctype>

#include "platform/dos/console.h"
#include "platform/host/system/terminal_text.h"
#include "platform/host/system/translate.h"

namespace pc {

namespace {

// The number of the run of digits at `at` in `name`, `at` moved past it; runs too long for a
// number compare by their length first, as numbers would.
std::string DigitRun(const std::string& name, size_t& at) {
  const size_t start = at;
  while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
  std::string digits = name.substr(start, at - start);
  const size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

}  // namespace

bool NodeNameBefore(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool a_digit = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool b_digit = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (a_digit && b_digit) {
      const std::string x = DigitRun(a, i), y = DigitRun(b, j);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i, ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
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
    add(port.header ? "UART on the board's header" : "built-in UART");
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
  {
    const KeepEnglish machine_readable;  // the lines that programs read stay as they are
    for (const PortInfo& port : ListPorts()) text += DescribePort(port) + "\n";
  }
  return text.empty() ? Tr("fqm: no serial ports found\n") : text;
}

void CheckLatency(const std::string& path) {
  const std::string advice = LatencyAdvice(path, LatencyTimer(path));
  if (!advice.empty()) SayNote(advice);
}

}  // namespace pc
