#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds fqm and runs it; without --com1/--com2 it talks to the built-in simulated tester.
# Every argument goes to fqm, e.g.: tools/run.sh --com2 /dev/ttyUSB0
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh" run
# Presets are read from the current folder; fqm itself runs in the caller's.
(cd "$root" && cmake --preset release >/dev/null &&
  cmake --build --preset release -j"${FQM_JOBS:-$(nproc)}" --target fqm fqm-sim)
exec "$root/build/release/fqm" "$@"
