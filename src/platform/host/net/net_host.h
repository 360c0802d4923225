// SPDX-License-Identifier: GPL-2.0-or-later
// The primitives each host's socket twin provides (net_socket_posix.cpp, net_socket_win32.cpp)
// to the policy that both share in net_socket.cpp: one address connected or bound, its local
// address, a wait for room to send. Handles are the host's own, as intptr_t; -1 is none.
#pragma once
#include <cstdint>
#include <string>

#include "platform/host/net/net_lookup.h"

namespace pc {

namespace net_host {

constexpr intptr_t kNoHandle = -1;

// Readies the host's socket library (once; later calls do nothing).
void Start();
// A TCP connection to one address, tuned for a serial line (no Nagle delay, kept alive),
// waited for until `deadline`; kNoHandle with the failure (kTimeout when the time ran out).
intptr_t ConnectOne(const addrinfo& address, NetClock::time_point deadline, HostResult& failure);
// A socket listening on one address; kNoHandle with the failure.
intptr_t ListenOne(const addrinfo& address, HostResult& failure);
// The address `handle` is bound to; false when it cannot be had.
bool LocalAddress(intptr_t handle, sockaddr_storage& address);
// True when `handle` can take more bytes within `timeout_ms`.
bool WaitWritable(intptr_t handle, int timeout_ms);

}  // namespace net_host

}  // namespace pc
