#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks the shape of the sources (no circle of includes, the system on the platform's public
# headers, the README's map of rooms and units, the clang-format style), then builds and runs
# every test: the warnings-as-errors build, then the address+undefined and the thread sanitizer
# builds, then the arm64 and armhf cross builds under qemu-user with their packages, then the
# Windows build under wine (the last two skipped with a note where their tools are missing,
# except in CI).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
tools/install-deps.sh test
python3 tools/check_sources.py
# The sources are formatted as .clang-format says.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
jobs="${FQM_JOBS:-$(nproc)}"
# Each part says how long it took.
part_start=$SECONDS
part_done() { echo "=== $1 took $((SECONDS - part_start)) s ==="; part_start=$SECONDS; }
for preset in ci asan tsan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
  part_done "$preset"
done

# The Raspberry Pi's architectures: arm64 and armhf cross-built against roots of their own
# packages (tools/cross-root.sh: nothing of this machine's packages changes), the suite run
# under qemu-user (one plain build each: the sanitizers run above), each package checked with
# lintian, and the arm64 package installed and run in an arm64 chroot with the files of this
# machine's build (tools/check-deb.sh). Needs root (debootstrap, binfmt_misc); elsewhere a
# machine without it skips the part and says so, except in CI.
echo "=== arm64, armhf ==="
[ -z "${CI:-}" ] || tools/install-deps.sh cross
missing=()
for tool in aarch64-linux-gnu-g++ arm-linux-gnueabihf-g++ qemu-aarch64-static qemu-arm-static \
  debootstrap update-binfmts dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ "$(id -u)" -eq 0 ] || missing+=(root)
if [ ${#missing[@]} -gt 0 ]; then
  if [ -n "${CI:-}" ]; then
    echo "arm64, armhf part: ${missing[*]} missing" >&2
    exit 1
  fi
  echo "arm64, armhf part skipped: ${missing[*]} missing (tools/install-deps.sh cross, as root)"
else
  tools/qemu-binfmt.sh aarch64 arm
  for arch in arm64 armhf; do
    tools/cross-root.sh "$arch" "$root/build/roots/$arch"
    cmake --preset "$arch" >/dev/null
    cmake --build --preset "$arch" -j"$jobs"
    ctest --preset "$arch" -j"$jobs"
    part_done "$arch build and tests under qemu-user"
  done
  FQM_JOBS="$jobs" tools/check-deb.sh --arch arm64
  part_done "arm64 package, its install and sweep in an arm64 chroot"
  cmake --preset armhf-release >/dev/null
  rm -f "$root"/build/armhf-release/fqm_*.deb
  cmake --build --preset armhf-package -j"$jobs" >/dev/null
  tools/lint-package.sh "$root"/build/armhf-release/fqm_*_armhf.deb
  part_done "armhf package"
fi

# The Windows build: cross-built with mingw-w64 (the libraries cached in its folder), its tests
# run under wine in a prefix of the build's own, then the Linux build's tests that try the
# Windows program as its user would (a serial line, the window, Ctrl+C). CI installs what it
# needs; elsewhere a machine without it skips the part and says so.
echo "=== windows ==="
[ -z "${CI:-}" ] || tools/install-deps.sh windows
missing=()
for tool in x86_64-w64-mingw32-g++-posix wine wineserver dpkg-source zip makensis; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
[ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || missing+=(libz-mingw-w64-dev)
if [ ${#missing[@]} -gt 0 ]; then
  if [ -n "${CI:-}" ]; then
    echo "Windows part: ${missing[*]} missing" >&2
    exit 1
  fi
  echo "Windows part skipped: ${missing[*]} not installed (tools/install-deps.sh windows)"
  exit 0
fi
FQM_JOBS="$jobs" tools/build-windows.sh "$root/build/windows"
# The same sources give the same bytes: a second build in another folder, on the same
# libraries, makes the same programs, zip and installer.
again="$root/build/windows-again"
mkdir -p "$again"
ln -sfn "$root/build/windows/deps" "$again/deps"
FQM_JOBS="$jobs" tools/build-windows.sh "$again" >/dev/null
cmp "$root/build/windows/SHA256SUMS" "$again/SHA256SUMS"
cmp "$root/build/windows/fqm.com" "$again/fqm.com"
# Wine makes windows (fqm's hidden one for the end of the session) only on a display: the
# Windows tests get a private one, and the prefix's wine ends with it.
. "$root/tools/private-display.sh"
start_private_display || true
ctest --preset windows -j"$jobs"
WINEPREFIX="$root/build/windows/wine" wineserver -k 2>/dev/null || true
# The tests that try the Windows program make the displays they need: a wine started on the
# suite's display would keep its prefix's desktop there, away from a test's own display.
env -u DISPLAY FQM_WINDOWS_BUILD="$root/build/windows" \
  ctest --preset ci -R '^WindowsBuild\.' --output-on-failure
part_done windows
