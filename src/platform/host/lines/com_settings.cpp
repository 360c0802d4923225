// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/lines/com_settings.h"

#include <cctype>

namespace pc {

namespace {

// "COMn" (any case, a trailing ':' allowed) with n from 1 to 256: n, else 0.
int PortNumber(std::string name) {
  if (!name.empty() && name.back() == ':') name.pop_back();
  // Four to six characters leave one to three digits after "COM", so the number built below is at
  // most 999 and cannot overflow.
  if (name.size() < 4 || name.size() > 6) return 0;
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
  }
  int number = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    number = number * 10 + (name[i] - '0');
  }
  // A leading zero is refused, so "COM05" gives 0 although its value is in range.
  return name[3] != '0' && number >= 1 && number <= 256 ? number : 0;
}

// Four characters once the escapes are read; the substr(4) calls below rely on that length.
const char kDevicePrefix[] = "\\\\.\\";

}  // namespace

std::string ComDevicePath(const std::string& name) {
  const bool prefixed = name.rfind(kDevicePrefix, 0) == 0;
  const std::string rest = prefixed ? name.substr(4) : name;
  if (const int number = PortNumber(rest); number != 0) {
    // Built from the number rather than the text, which drops the caller's case and colon.
    return kDevicePrefix + std::string("COM") + std::to_string(number);
  }
  return prefixed && !rest.empty() ? name : std::string();
}

std::string ComPortLabel(const std::string& name) {
  const std::string path = ComDevicePath(name);
  // A path that is not empty starts with the prefix, so cutting four characters below stays in
  // range.
  if (path.empty()) return name;
  const std::string rest = path.substr(4);
  // A driver's own name keeps its prefix in the label.
  return PortNumber(rest) != 0 ? rest : path;
}

ComFrame ComFrameFor(const LineFrame& line) {
  ComFrame frame;
  frame.baud = line.baud;
  frame.byte_size = line.data_bits;
  // Both tables are indexed by the enumerator's value, so the enumerators must be numbered from 0
  // in the order given here.
  static const uint8_t kStopBits[] = {0, 1, 2};        // one, one and a half, two
  static const uint8_t kParities[] = {0, 1, 2, 3, 4};  // none, odd, even, mark, space
  frame.stop_bits = kStopBits[static_cast<int>(line.stop_bits)];
  frame.parity = kParities[static_cast<int>(line.parity)];
  frame.parity_check = line.parity != LineFrame::Parity::kNone;
  return frame;
}

}  // namespace pc
