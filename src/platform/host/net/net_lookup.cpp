// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/net/net_lookup.h"

#include <thread>

namespace pc {

// Runs getaddrinfo on a detached thread and waits for it no longer than the deadline. Waiter and
// thread each hold a share of one NetLookup, so whichever lets go last frees the address list. The
// mutex guards the result while both may use it.
NetLookup::~NetLookup() {
  if (list != nullptr) freeaddrinfo(list);
}

int RemainingMs(NetClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - NetClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::shared_ptr<NetLookup> Resolve(const std::string& host, const std::string& port, bool passive,
                                   NetClock::time_point deadline) {
  auto lookup = std::make_shared<NetLookup>();
  std::thread([lookup, host, port, passive] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = passive ? AI_PASSIVE : AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    const int result =
        getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &list);
    // Locked only once getaddrinfo has returned; held during the call, it would keep the waiter
    // from returning at its deadline.
    std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->result = result;
    lookup->list = list;
    lookup->done = true;
    lookup->done_cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(lookup->mutex);
  lookup->done_cv.wait_until(lock, deadline, [&] { return lookup->done; });
  return lookup;
}

HostResult LookupResult(const std::shared_ptr<NetLookup>& lookup, const std::string& host) {
  // After a timeout the thread may still be about to store its result, hence the lock.
  std::lock_guard<std::mutex> lock(lookup->mutex);
  if (!lookup->done) return HostResult{HostOp::kLookup, host, 0, HostCodeKind::kTimeout};
  if (lookup->result != 0) {
    return HostResult{HostOp::kLookup, host, lookup->result, HostCodeKind::kLookup};
  }
  return {};
}

}  // namespace pc
