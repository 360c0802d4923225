// SPDX-License-Identifier: GPL-2.0-or-later
// Name lookup with a time limit, for the socket seam on every host: getaddrinfo runs on a
// thread of its own, which may outlive the wait for it and owns a share of the result.
#pragma once
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#endif

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/host/system/host_result.h"

namespace pc {

using NetClock = std::chrono::steady_clock;

struct NetLookup {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  int result = 0;
  addrinfo* list = nullptr;
  ~NetLookup();
};

// Milliseconds left until `deadline`, 0 when it has passed.
int RemainingMs(NetClock::time_point deadline);
// Starts the lookup of `host` (empty: any or loopback) and `port` and waits for it until `deadline`
// at most.
std::shared_ptr<NetLookup> Resolve(const std::string& host, const std::string& port, bool passive,
                                   NetClock::time_point deadline);
// Nothing failed when the lookup of `host` finished with addresses; else a failure of the
// lookup: its code, or the time limit (kTimeout) when it has not finished.
HostResult LookupResult(const std::shared_ptr<NetLookup>& lookup, const std::string& host);

}  // namespace pc
