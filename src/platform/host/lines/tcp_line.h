// SPDX-License-Identifier: GPL-2.0-or-later
// A TCP connection as the line behind an emulated UART, for a tester behind a serial server or
// a WiFi-serial bridge: "tcp:HOST:PORT" carries the bytes as they stand; "rfc2217://HOST:PORT"
// speaks telnet with the COM-PORT option, which also carries the UART's line settings and its
// DTR and RTS to the server. A lost connection behaves as an unplugged cable: a silent line.
#pragma once
#include <memory>
#include <string>

#include "platform/hardware/serial_line.h"
#include "platform/host/system/host_result.h"

namespace pc {

// The longest wait for a connection, all of it: the name lookup, the connect and the telnet
// answer share this one limit.
constexpr int kNetworkConnectTimeoutMs = 5000;

// True when `wiring` names a network line (well formed or not).
bool IsNetworkLine(const std::string& wiring);
// Whether a network line's text is well formed (nothing is looked up); a kCheck failure of
// kNotNetworkLine if not.
HostResult CheckNetworkLine(const std::string& wiring);
// Connects; on failure returns nullptr and the failure, naming the address: the check's, the
// connect's (kConnect, its lookup's within it), or what came after it (kNegotiate).
std::unique_ptr<SerialLine> OpenTcpLine(const std::string& wiring, HostResult& failure);

}  // namespace pc
