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
xvfb_pid=""
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  display=":$((90 + RANDOM % 50))"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$display"
  sleep 1
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid"' EXIT
for b in "$root"/build/default/bench/*_bench; do
  echo "=== $(basename "$b") ==="
  "$b" --benchmark_counters_tabular=true "$@"
done
