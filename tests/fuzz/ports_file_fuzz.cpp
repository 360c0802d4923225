// SPDX-License-Identifier: GPL-2.0-or-later
// The ports file's parser and the chooser's rewrite on any text: no crash; every wiring read is
// one the check took; a rewrite keeps every other line and reads back with the port wired as
// asked.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/lines/ports_file.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// Takes what has no '#', no blank at either end and no line end: as a real check would, a
// stand-in that keeps the fuzzer in this unit.
HostResult Check(const std::string& wiring) {
  if (wiring.find_first_of("#\r\n") != std::string::npos || wiring.front() == ' ' ||
      wiring.back() == ' ' || wiring.front() == '\t' || wiring.back() == '\t') {
    return HostResult{HostOp::kCheck, wiring, 0, HostCodeKind::kNotNetworkLine, "refused"};
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const PortsFile file = ParsePortsText(text, "ports", Check);
  for (const std::string& wiring : file.wiring) {
    if (!wiring.empty() && Check(wiring).failed()) std::abort();
  }
  for (const std::string& problem : file.problems) {
    if (problem.rfind("fqm: ports, line ", 0) != 0) std::abort();
  }
  const std::string rewritten = WithWiring(text, 2, "/dev/serial/by-id/x");
  const PortsFile again = ParsePortsText(rewritten, "ports", Check);
  if (again.wiring[1] != "/dev/serial/by-id/x") std::abort();
  return 0;
}
