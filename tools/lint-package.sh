#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks the Debian package with lintian, its desktop entry with desktop-file-validate and its
# AppStream metainfo with appstreamcli (offline), and fails when any reports anything. A checker that is not installed is skipped with a
# message (exit 77 when neither is).
# Usage: tools/lint-package.sh [--warnings] FQM.deb | BUILD_DIR
#   BUILD_DIR     package that build first (with cpack, into a folder of its own)
#   --warnings    only lintian's errors and warnings (a development build lacks the release
#                 build's hardening flags, which lintian notes at the info level)
set -euo pipefail
level=(--display-info --pedantic --display-experimental)
if [ "${1:-}" = "--warnings" ]; then
  level=()
  shift
fi
target="${1:?usage: $0 [--warnings] FQM.deb | BUILD_DIR}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ -d "$target" ]; then
  cpack --config "$target/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
  deb="$(ls "$work"/cpack/fqm_*.deb)"
else
  deb="$(realpath "$target")"
fi
found=0
checked=0
if command -v lintian >/dev/null; then
  checked=1
  # lintian notes on standard error that it runs as root; its findings go to standard output.
  if ! report="$(lintian --fail-on none "${level[@]}" "$deb" 2>"$work/lintian.err")"; then
    cat "$work/lintian.err" >&2
    echo "lintian failed on $(basename "$deb")"
    found=1
  fi
  if [ -n "$report" ]; then
    echo "lintian on $(basename "$deb"):"
    echo "$report"
    found=1
  fi
else
  echo "lintian not installed: package not checked"
fi
if command -v desktop-file-validate >/dev/null; then
  checked=1
  dpkg-deb -x "$deb" "$work/root"
  for entry in "$work"/root/usr/share/applications/*.desktop; do
    report="$(desktop-file-validate "$entry" 2>&1)" || found=1
    if [ -n "$report" ]; then
      echo "${report//$work\/root/}"
      found=1
    fi
  done
else
  echo "desktop-file-validate not installed: desktop entry not checked"
fi
if command -v appstreamcli >/dev/null; then
  checked=1
  [ -d "$work/root" ] || dpkg-deb -x "$deb" "$work/root"
  metainfo=("$work"/root/usr/share/metainfo/*.metainfo.xml)
  if [ ! -f "${metainfo[0]}" ]; then
    echo "no AppStream metainfo in usr/share/metainfo"
    found=1
  fi
  for file in "${metainfo[@]}"; do
    [ -f "$file" ] || continue
    # Offline: the screenshot's address is checked for its form, not fetched.
    if ! report="$(appstreamcli validate --no-net --pedantic --strict "$file" 2>&1)"; then
      echo "${report//$work\/root/}"
      found=1
    elif grep -qE '^[EWIP]:' <<<"$report"; then
      echo "${report//$work\/root/}"
      found=1
    fi
  done
else
  echo "appstreamcli not installed: AppStream metainfo not checked"
fi
[ "$checked" -eq 1 ] || exit 77
exit "$found"
