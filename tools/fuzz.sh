#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets with clang and runs each for the given number of seconds.
# Usage: tools/fuzz.sh [SECONDS] [TARGET...]   (default 60 s, every target)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build "$root/build/fuzz" -j"$(nproc)"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$root"/tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
for t in "${targets[@]}"; do
  corpus="$root/build/fuzz/corpus/$t"
  mkdir -p "$corpus"
  echo "=== $t for ${seconds}s ==="
  (cd "$root/build/fuzz" && "./tests/$t" -max_total_time="$seconds" -max_len=4096 "$corpus" 2>&1 | tail -n 3)
done
