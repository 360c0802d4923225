#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks the shape of the sources (no circle of includes, the system on the platform's public
# headers, no file over 400 lines), then builds and runs every test: the warnings-as-errors
# build, then the address+undefined and the thread sanitizer builds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
tools/install-deps.sh test
python3 tools/check_sources.py
jobs="${FQM_JOBS:-$(nproc)}"
for preset in ci asan tsan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
