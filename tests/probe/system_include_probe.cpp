// SPDX-License-Identifier: GPL-2.0-or-later
// Built with the system's own usage requirements and one header named by FQM_PROBE_HEADER:
// a public header of the platform compiles, a private room's header or SDL must not be found.
#include FQM_PROBE_HEADER

int SystemIncludeProbe() {
  return 0;
}
