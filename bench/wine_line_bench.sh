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
#
# Each is measured twice: with wine as it comes, and with wine's threads (its server's too)
# given the 1 us timer slack that fqm gives its own threads on Linux. Linux's default slack of
# 50 us lengthens every timed wait of wine's, which a Windows program cannot change and which
# real Windows does not have.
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

# A new wine server for the prefix, started by the next run: it inherits that run's slack.
fresh_server() {
  WINEPREFIX="$prefix" /usr/bin/wineserver -k 2>/dev/null || true
  WINEPREFIX="$prefix" /usr/bin/wineserver -w 2>/dev/null || true
}

pass_ms() {  # program: the best of three measurements of one pass, in ms
  local best=999999 one four pass
  "$build/wine-run" "$1" --version >/dev/null 2>&1 || true  # starts the server
  for _ in 1 2 3; do
    one=$(run_ms "$1" "SI")
    four=$(run_ms "$1" "S<pass><pass><pass>I")
    pass=$(((four - one) / 3))
    [ "$pass" -lt "$best" ] && best=$pass
  done
  echo "$best"
}

# Runs the rest of the command with the timer slack of the calling shell's children at 1 us.
sharp() {
  python3 -c 'import ctypes, os, sys
ctypes.CDLL(None).prctl(29, 1000, 0, 0, 0)  # PR_SET_TIMERSLACK
os.execvp(sys.argv[1], sys.argv[1:])' "$@"
}

both_ms() {  # program: its pass as wine comes, then with sharp waits
  fresh_server
  pass_ms "$1"
  fresh_server
  sharp bash -c "$(declare -f run_ms pass_ms); build='$build' work='$work'; pass_ms '$1'"
  fresh_server
}

mapfile -t passes < <(both_ms "$build/fqm.exe")
now=${passes[0]} now_sharp=${passes[1]}
was=- was_sharp=-
if [ -n "$other" ]; then
  cp "$other" "$build/fqm-other.exe"
  mapfile -t passes < <(both_ms "$build/fqm-other.exe")
  was=${passes[0]} was_sharp=${passes[1]}
  rm -f "$build/fqm-other.exe"
fi
ratio() { [ "$1" = - ] && echo - || awk -v p="$1" -v f="$floor_ms" 'BEGIN { printf "%.3f", p / f }'; }
printf '%-32s %8s %8s  %s\n' figure now before goal
printf '%-32s %8s %8s  %s\n' wine_com_pass_ms "$now" "$was" "floor $floor_ms"
printf '%-32s %8s %8s  %s\n' wine_com_pass_over_floor "$(ratio "$now")" "$(ratio "$was")" "<= 1.05"
printf '%-32s %8s %8s  %s\n' wine_com_sharp_pass_ms "$now_sharp" "$was_sharp" "floor $floor_ms"
printf '%-32s %8s %8s  %s\n' wine_com_sharp_pass_over_floor "$(ratio "$now_sharp")" \
  "$(ratio "$was_sharp")" "<= 1.05"
