// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/lines/com_settings.h"

#include <cctype>
#include <cstdlib>

namespace {

// "COMn" (any case, a trailing ':' allowed) with n from 1 to 256: n, else 0.
int PortNumber(std::string name) {
  if (!name.empty() && name.back() == ':') name.pop_back();
  if (name.size() < 4 || name.size() > 6) return 0;
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
  }
  int number = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    number = number * 10 + (name[i] - '0');
  }
  return name[3] != '0' && number >= 1 && number <= 256 ? number : 0;
}

const char kDevicePrefix[] = "\\\\.\\";

}  // namespace

std::string ComDevicePath(const std::string& name) {
  const bool prefixed = name.rfind(kDevicePrefix, 0) == 0;
  const std::string rest = prefixed ? name.substr(4) : name;
  if (const int number = PortNumber(rest); number != 0) {
    return kDevicePrefix + std::string("COM") + std::to_string(number);
  }
  return prefixed && !rest.empty() ? name : std::string();
}

std::string ComPortLabel(const std::string& name) {
  const std::string path = ComDevicePath(name);
  if (path.empty()) return name;
  const std::string rest = path.substr(4);
  return PortNumber(rest) != 0 ? rest : path;
}

ComFrame ComFrameFor(uint16_t divisor, uint8_t line_control) {
  static const uint32_t kRates[] = {110,  300,   600,   1200,  2400,  4800,
                                    9600, 14400, 19200, 38400, 57600, 115200};
  const long baud = 115200 / (divisor == 0 ? 65536 : divisor);
  uint32_t best = kRates[0];
  for (uint32_t rate : kRates) {
    if (std::labs(static_cast<long>(rate) - baud) < std::labs(static_cast<long>(best) - baud)) {
      best = rate;
    }
  }
  ComFrame frame;
  frame.baud = best;
  frame.byte_size = static_cast<uint8_t>(5 + (line_control & 0x03));
  if (line_control & 0x04) frame.stop_bits = frame.byte_size == 5 ? 1 : 2;
  if (line_control & 0x08) {
    frame.parity_check = true;
    const bool even = line_control & 0x10;
    if (line_control & 0x20) {
      frame.parity = even ? 4 : 3;  // stick parity: always 0 (space) or always 1 (mark)
    } else {
      frame.parity = even ? 2 : 1;
    }
  }
  return frame;
}
