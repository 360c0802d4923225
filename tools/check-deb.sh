#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package (the release preset, or for another architecture its cross preset
# ARCH-release), checks it with lintian and desktop-file-validate (tools/lint-package.sh), and
# proves it on a clean Debian system: a minimal debootstrap chroot of the package's
# architecture (from the mirror this machine's apt uses; a foreign one runs under qemu-user)
# installs it with apt and runs a sweep. For another architecture the sweep's files (settings,
# trace, screenshot) must be those that this machine's own build makes of the same keys.
# Needs root and debootstrap. Usage: tools/check-deb.sh [--arch ARCH] [SUITE] (default: this
# machine's architecture, bookworm)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
native="$(dpkg --print-architecture)"
arch="$native"
if [ "${1:-}" = "--arch" ]; then
  arch="${2:?usage: $0 [--arch ARCH] [SUITE]}"
  shift 2
fi
suite="${1:-bookworm}"
jobs="${FQM_JOBS:-$(nproc)}"
cd "$root"
if [ "$arch" = "$native" ]; then
  preset=release
  build="$root/build/release"
  package_preset=package
else
  preset="$arch-release"
  build="$root/build/$arch-release"
  package_preset="$arch-package"
  tools/cross-root.sh "$arch" "$root/build/roots/$arch"
  case "$arch" in
    arm64) tools/qemu-binfmt.sh aarch64 ;;
    armhf) tools/qemu-binfmt.sh arm ;;
  esac
fi
cmake --preset "$preset" >/dev/null
rm -f "$build"/fqm_*.deb
cmake --build --preset "$package_preset" -j"$jobs" >/dev/null
deb="$(ls "$build"/fqm_*_"$arch".deb)"
lint=0
"$root/tools/lint-package.sh" "$deb" || lint=$?
[ "$lint" -eq 0 ] || [ "$lint" -eq 77 ] || { echo "the package check found faults" >&2; exit 1; }
mirror="$( (cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null || true) |
  grep -E '^(URIs:|deb )' | grep -o -m1 'http[^ ]*' || true)"
[ -n "$mirror" ] || { echo "no Debian mirror found in the apt sources" >&2; exit 1; }
chroot_dir="$(mktemp -d)"
# The chroot goes only when nothing is mounted below it any more: removing it with /dev still
# bound would delete the host's device files.
remove_chroot() {
  local m
  for m in proc dev; do
    ! mountpoint -q "$chroot_dir/$m" || umount "$chroot_dir/$m" 2>/dev/null || umount -l "$chroot_dir/$m" || true
  done
  if awk -v top="$chroot_dir/" 'index($2 "/", top) == 1 { found = 1 } END { exit !found }' /proc/self/mounts ||
    mountpoint -q "$chroot_dir/proc" || mountpoint -q "$chroot_dir/dev"; then
    echo "$chroot_dir is left in place: something is still mounted below it" >&2
    return
  fi
  rm -rf --one-file-system "$chroot_dir"
}
trap remove_chroot EXIT
debootstrap --variant=minbase --arch="$arch" "$suite" "$chroot_dir" "$mirror" >"$chroot_dir.log" 2>&1 ||
  { tail -n 5 "$chroot_dir.log" >&2; exit 1; }
mount --bind /proc "$chroot_dir/proc"
mount --bind /dev "$chroot_dir/dev"
cp /etc/resolv.conf "$chroot_dir/etc/"
cp "$deb" "$chroot_dir/tmp/fqm.deb"
# The sweep whose files are compared: sweep, stop with the peak readout, save the trace.
keys="SPI"
chroot "$chroot_dir" bash -euc '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q /tmp/fqm.deb >/dev/null
  fqm --version
  mkdir -p /tmp/run && cd /tmp/run
  fqm --headless --keys "$1" --screenshot shot.png
  test "$(wc -l < fqm1.dat)" -eq 200
  test -f /usr/share/man/man1/fqm.1.gz && test -f /usr/share/doc/fqm/copyright
  test -f /usr/share/metainfo/org.example.fqm.metainfo.xml
  # The desktop entry'"'"'s command keeps its files in fqm in the user'"'"'s documents.
  # (The main entry'"'"'s Exec= line only, not an action'"'"'s.)
  exec_line="$(sed -n "/^\[Desktop Entry\]/,/^\[/s/^Exec=//p" /usr/share/applications/fqm.desktop)"
  mkdir -p /tmp/home && (cd /tmp/home && HOME=/tmp/home $exec_line --headless --keys I)
  test -f /tmp/home/Documents/fqm/fqm.cfg && test -f /tmp/home/Documents/fqm/fqm1.dat
  echo "package installs and runs on a clean $0 system"' "$suite" "$keys"
if [ "$arch" != "$native" ]; then
  # The same keys on this machine's own build: the same files, byte for byte.
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$jobs" --target fqm >/dev/null
  here="$(mktemp -d)"
  (cd "$here" && "$root/build/release/fqm" --headless --keys "$keys" --screenshot shot.png)
  for file in fqm.cfg fqm1.dat shot.png; do
    cmp "$here/$file" "$chroot_dir/tmp/run/$file" ||
      { echo "$file of the $arch package differs from the $native build's" >&2; exit 1; }
  done
  # The installed files but the programs are the native package's too.
  cmake --build --preset package -j"$jobs" >/dev/null
  mkdir "$here/native" "$here/cross"
  dpkg-deb -x "$(ls "$root"/build/release/fqm_*_"$native".deb)" "$here/native"
  dpkg-deb -x "$deb" "$here/cross"
  rm -r "$here/native/usr/bin" "$here/cross/usr/bin"
  diff -r -q "$here/native" "$here/cross" ||
    { echo "the $arch package's files differ from the $native package's" >&2; exit 1; }
  rm -rf "$here"
  echo "the $arch package's sweep, screenshot and files are the $native build's"
fi
