# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the tools that need an X display of their own: start_private_display starts Xvfb
# on a free display number that Xvfb picks itself (-displayfd), waits until it accepts clients,
# exports DISPLAY and stops it when the calling script ends, or dies. Returns 1 (DISPLAY
# untouched) where Xvfb is not installed or does not start.
start_private_display() {
  command -v Xvfb >/dev/null || return 1
  local fifo number
  fifo="$(mktemp -u)"
  mkfifo "$fifo" || return 1
  # The server ends with the script however the script ends (killed too): setpriv gives it the
  # parent-death signal where util-linux has it.
  local end_with_me=()
  if setpriv --help 2>/dev/null | grep -q -- --pdeathsig; then
    end_with_me=(setpriv --pdeathsig KILL --)
  fi
  "${end_with_me[@]}" Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp \
    3>"$fifo" >/dev/null 2>&1 &
  FQM_XVFB_PID=$!
  # Xvfb writes the number once it is ready; it closes the pipe (an empty read) if it fails.
  read -r -t 30 number <"$fifo" || number=""
  rm -f "$fifo"
  if [ -z "$number" ]; then
    kill "$FQM_XVFB_PID" 2>/dev/null || true
    FQM_XVFB_PID=""
    return 1
  fi
  export DISPLAY=":$number"
  trap 'kill "$FQM_XVFB_PID" 2>/dev/null || true' EXIT
}
