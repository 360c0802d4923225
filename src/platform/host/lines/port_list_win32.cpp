// SPDX-License-Identifier: GPL-2.0-or-later
// The serial ports of a Windows host: the COM-port interface class through SetupAPI (the port
// name, the name Device Manager shows, the USB ids in the hardware id), and the registry's
// HARDWARE\DEVICEMAP\SERIALCOMM map where SetupAPI gives nothing (as under wine).
#include <windows.h>
// clang-format off
#include <setupapi.h>
#include <initguid.h>
#include <devguid.h>
// clang-format on

#include <algorithm>
#include <cstdlib>

#include "platform/host/lines/port_list.h"
#include "platform/host/system/translate.h"
#include "platform/host/system/win32_text.h"

namespace pc {

namespace {

// GUID_DEVINTERFACE_COMPORT, spelled out: not every SDK's headers define it.
const GUID kComPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

std::string RegistryText(HKEY key, const wchar_t* value) {
  wchar_t text[256] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return "";
  }
  return WideToUtf8(text);
}

DWORD RegistryNumber(HKEY key, const wchar_t* value, DWORD fallback) {
  DWORD number = 0;
  DWORD size = sizeof number;
  DWORD type = 0;
  if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD) {
    return fallback;
  }
  return number;
}

std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t text[512] = {};
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr,
                                         reinterpret_cast<BYTE*>(text), sizeof text - 2, nullptr)) {
    return "";
  }
  return WideToUtf8(text);  // a multi-string's first entry
}

// "USB\VID_0403&PID_6001&REV_0600" -> "0403:6001".
std::string UsbIds(const std::string& hardware_id) {
  const size_t vid = hardware_id.find("VID_");
  const size_t pid = hardware_id.find("PID_");
  if (vid == std::string::npos || pid == std::string::npos) return "";
  std::string ids = hardware_id.substr(vid + 4, 4) + ":" + hardware_id.substr(pid + 4, 4);
  for (char& c : ids) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ids;
}

void FromSetupApi(std::vector<PortInfo>& ports) {
  HDEVINFO set = SetupDiGetClassDevsW(&kComPortInterface, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    PortInfo port;
    port.node = RegistryText(key, L"PortName");
    const DWORD latency = RegistryNumber(key, L"LatencyTimer", 0xFFFFFFFF);
    RegCloseKey(key);
    if (port.node.rfind("COM", 0) != 0) continue;
    port.name = port.node;
    port.friendly = DeviceProperty(set, device, SPDRP_FRIENDLYNAME);
    port.manufacturer = DeviceProperty(set, device, SPDRP_MFG);
    const std::string hardware_id = DeviceProperty(set, device, SPDRP_HARDWAREID);
    port.vendor_product = UsbIds(hardware_id);
    port.usb = !port.vendor_product.empty();
    if (latency != 0xFFFFFFFF) port.latency_ms = static_cast<int>(latency);
    ports.push_back(port);
  }
  SetupDiDestroyDeviceInfoList(set);
}

// The ports the serial drivers announced: value names are the drivers' device objects
// ("\Device\Serial0", "\Device\VCP0"), values the port names.
void FromSerialComm(std::vector<PortInfo>& ports) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD name_size = 256;
    wchar_t value[256] = {};
    DWORD value_size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (RegEnumValueW(key, i, name, &name_size, nullptr, &type, reinterpret_cast<BYTE*>(value),
                      &value_size) != ERROR_SUCCESS) {
      break;
    }
    if (type != REG_SZ) continue;
    PortInfo port;
    port.node = port.name = WideToUtf8(value);
    // The value's name is the driver's device object, not the driver: it is not shown, but a
    // USB adapter's driver names its objects so, and the standard serial driver's are built in.
    port.usb = WideToUtf8(name).find("Serial") == std::string::npos;
    ports.push_back(port);
  }
  RegCloseKey(key);
}

}  // namespace

std::vector<PortInfo> ListPorts() {
  std::vector<PortInfo> ports;
  FromSetupApi(ports);
  if (ports.empty()) FromSerialComm(ports);
  std::sort(ports.begin(), ports.end(),
            [](const PortInfo& a, const PortInfo& b) { return NodeNameBefore(a.node, b.node); });
  return ports;
}

bool FindPort(const std::string& path, PortInfo& port) {
  std::string name = path;
  if (name.rfind("\\\\.\\", 0) == 0) name = name.substr(4);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const PortInfo& candidate : ListPorts()) {
    if (candidate.node == name) {
      port = candidate;
      return true;
    }
  }
  return false;
}

std::string AccessAdvice(const PortInfo&) {
  return "";
}

std::string AccessAdviceFor(const std::string&) {
  return "";
}

int LatencyTimer(const std::string& path) {
  PortInfo port;
  if (!FindPort(path, port) || port.vendor_product.rfind("0403:", 0) != 0) return -1;
  return port.latency_ms;
}

std::string LatencyAdvice(const std::string& path, int latency_ms) {
  if (latency_ms <= 2) return "";
  const std::string ms = std::to_string(latency_ms);
  return Tr(
      "%s: the adapter's latency timer is %s ms: that costs about %s ms a point; set it to 1 "
      "or 2 in Device Manager -> Ports (COM & LPT) -> the port -> Port Settings -> Advanced "
      "-> Latency Timer",
      {path, ms, ms});
}

}  // namespace pc
