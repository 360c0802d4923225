#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A sweep pass of the Windows build under wine on its COM5, wired to fqm-sim at line speed
# (--pace) on a pseudo-terminal, beside its floor (200 x 6.25 ms = 1.25 s) and its goal
# (<= 1.05 x floor). The pass time is the difference between a run of four passes and a run of
# one, over three, so that the start of wine and of the program falls out.
#
#   bench/wine_line_bench.sh WINDOWS_BUILD FQM_SIM [OTHER_FQM_EXE]
#
# WINDOWS_BUILD is a build folder of tools/build-windows.sh (its wine-run and prefix are used);
# OTHER_FQM_EXE, another build's fqm.exe (the build before a change), is run beside it.
set -euo pipefail
build="$(cd "$1" && pwd)"
sim="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
other="${3:-}"
floor_ms=1250
work="$(mktemp -d)"
trap 'kill "$sim_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$sim" --pace >"$work/sim.out" 2>/dev/null &
sim_pid=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
device="$(head -n1 "$work/sim.out")"
prefix="${FQM_WINEPREFIX:-$build/wine}"
"$build/wine-run" "$build/fqm.exe" --version >/dev/null 2>&1 || true
ln -sfn "$device" "$prefix/dosdevices/com5"

run_ms() {  # program, keys: the run's wall time in ms
  local start end
  start=$(date +%s%N)
  (cd "$work" && "$build/wine-run" "$1" --headless --com2 COM5 --keys "$2" >"$work/run.log" 2>&1) || cat "$work/run.log" >&2
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

pass_ms() {  # program: the best of three measurements of one pass, in ms
  local best=999999 one four pass
  for _ in 1 2 3; do
    one=$(run_ms "$1" "SI")
    four=$(run_ms "$1" "S<pass><pass><pass>I")
    pass=$(((four - one) / 3))
    [ "$pass" -lt "$best" ] && best=$pass
  done
  echo "$best"
}

now=$(pass_ms "$build/fqm.exe")
printf '%-32s %8s %8s  %s\n' figure now before goal
if [ -n "$other" ]; then
  cp "$other" "$build/fqm-other.exe"
  was=$(pass_ms "$build/fqm-other.exe")
  rm -f "$build/fqm-other.exe"
else
  was=-
fi
ratio() { [ "$1" = - ] && echo - || awk -v p="$1" -v f="$floor_ms" 'BEGIN { printf "%.3f", p / f }'; }
printf '%-32s %8s %8s  %s\n' wine_com_pass_ms "$now" "$was" "floor $floor_ms"
printf '%-32s %8s %8s  %s\n' wine_com_pass_over_floor "$(ratio "$now")" "$(ratio "$was")" "<= 1.05"
