#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the release configuration and runs every benchmark; the window figures run under a
# private Xvfb display when one can be started.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh" test
cd "$root"
cmake --preset default >/dev/null
cmake --build "$root/build/default" -j"$(nproc)"
. "$root/tools/private-display.sh"
[ -n "${DISPLAY:-}" ] || start_private_display || true
for b in "$root"/build/default/bench/*_bench; do
  echo "=== $(basename "$b") ==="
  "$b" --benchmark_counters_tabular=true "$@"
done
