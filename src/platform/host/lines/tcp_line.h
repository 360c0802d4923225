// SPDX-License-Identifier: GPL-2.0-or-later
// A TCP connection as the line behind an emulated UART, for a tester behind a serial server or
// a WiFi-serial bridge: "tcp:HOST:PORT" carries the bytes as they stand; "rfc2217://HOST:PORT"
// speaks telnet with the COM-PORT option, which also carries the UART's line settings and its
// DTR and RTS to the server. A lost connection behaves as an unplugged cable: a silent line.
#pragma once
#include <memory>
#include <string>

#include "platform/hardware/serial_line.h"

namespace pc {

// The longest wait for a connection, all of it: the name lookup, the connect and the telnet
// answer share this one limit.
constexpr int kNetworkConnectTimeoutMs = 5000;

// True when `wiring` names a network line (well formed or not).
bool IsNetworkLine(const std::string& wiring);
// Whether a network line's text is well formed (nothing is looked up); false with the reason.
bool CheckNetworkLine(const std::string& wiring, std::string& error);
// Connects; on failure returns nullptr and says why, naming the address.
std::unique_ptr<SerialLine> OpenTcpLine(const std::string& wiring, std::string& error);

}  // namespace pc
