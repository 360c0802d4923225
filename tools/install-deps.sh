#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that fqm needs, if any is missing.
# Usage: tools/install-deps.sh [run|test|windows|cross]
#   run      building and running fqm (and its package)
#   test     that, and the tools the tests, benchmarks and package checks use (default)
#   windows  building and running fqm, and the Windows cross build and its tests under wine
#   cross    building and running fqm, and the arm64 and armhf cross builds, their tests under
#            qemu-user and their packages' checks in a root of their own (the targets' own
#            packages go into roots that tools/cross-root.sh makes, never onto this machine)
set -euo pipefail
set_name="${1:-test}"
run_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libpng-dev zlib1g-dev
  console-data hershey-fonts-data
)
test_packages=(
  clang-format python3 libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils libxdamage-dev imagemagick openbox locales ser2net
  lintian desktop-file-utils appstream
)
windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
  googletest dpkg-dev wine wine64 zip nsis
)
cross_packages=(
  crossbuild-essential-arm64 crossbuild-essential-armhf qemu-user-static binfmt-support
  debootstrap dpkg-dev lintian
)
case "$set_name" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  windows) packages=("${run_packages[@]}" "${windows_packages[@]}") ;;
  cross) packages=("${run_packages[@]}" "${cross_packages[@]}") ;;
  *) echo "usage: $0 [run|test|windows|cross]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
command -v apt-get >/dev/null || { echo "apt-get not found: install these by hand" >&2; exit 1; }
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "not root and no sudo: install these by hand" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
