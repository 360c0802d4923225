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
// True when the lookup finished with addresses; else `error` says why, with `reason` turning
// the lookup's error number into text.
bool ResolveOrSay(const std::shared_ptr<NetLookup>& lookup, const std::string& host,
                  std::string (*reason)(int), std::string& error);
