#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the root of a foreign Debian architecture that a cross build compiles against (its
# sysroot) and whose libraries qemu-user runs the built programs with: the target's -dev
# packages unpacked into a folder of its own, so that nothing of the build machine's own
# packages changes (multiarch would upgrade the machine's libc to the archive's version).
# Needs debootstrap (run as root). Usage: tools/cross-root.sh ARCH DIR [SUITE]
set -euo pipefail
arch="${1:?usage: $0 ARCH DIR [SUITE]}"
dir="${2:?usage: $0 ARCH DIR [SUITE]}"
suite="${3:-bookworm}"
# What the build links and the tests need, with their dependencies.
packages=libc6-dev,libstdc++-12-dev,libsdl2-dev,libx11-dev,libpng-dev,zlib1g-dev,libgtest-dev,libgmock-dev
if [ -f "$dir/.complete" ] && [ "$(cat "$dir/.complete")" = "$arch $suite $packages" ]; then
  exit 0
fi
mirror="$( (cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null || true) |
  grep -E '^(URIs:|deb )' | grep -o -m1 'http[^ ]*' || true)"
[ -n "$mirror" ] || { echo "no Debian mirror found in the apt sources" >&2; exit 1; }
rm -rf --one-file-system "$dir"
mkdir -p "$dir"
dir="$(realpath "$dir")"
# The first stage alone fetches every package and unpacks the base; the rest is unpacked here.
# Nothing runs in the root: it is a tree of files, not a system.
debootstrap --foreign --variant=minbase --arch="$arch" --include="$packages" "$suite" "$dir" \
  "$mirror" >"$dir.log" 2>&1 || { tail -n 5 "$dir.log" >&2; exit 1; }
# Beside the files, a package database of the root's own (var/lib/dpkg, with the paths as they
# lie on this machine), from which dpkg-shlibdeps --admindir finds the package and the symbols
# of each library the programs link: the cross package's dependencies.
admin="$dir/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates"
echo 1 >"$admin/info/format"
printf '%s\n' "$(dpkg --print-architecture)" "$arch" >"$admin/arch"
: >"$admin/status"
control="$(mktemp -d)"
for deb in "$dir"/var/cache/apt/archives/*.deb; do
  dpkg-deb -x "$deb" "$dir"
  package="$(dpkg-deb -f "$deb" Package)"
  name="$package"
  [ "$(dpkg-deb -f "$deb" Multi-Arch)" != same ] || name="$package:$(dpkg-deb -f "$deb" Architecture)"
  # /lib is /usr/lib (merged /usr): a library is listed under both names.
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./||' -e 's|/$||' |
    awk -v root="$dir" '{ print root "/" $0 } /^(lib|bin|sbin)\// { print root "/usr/" $0 }' \
    >"$admin/info/$name.list"
  rm -rf "${control:?}"/*
  dpkg-deb -e "$deb" "$control"
  for part in shlibs symbols; do
    [ ! -f "$control/$part" ] || cp "$control/$part" "$admin/info/$name.$part"
  done
  { echo "Package: $package"; echo "Status: install ok installed"
    dpkg-deb -f "$deb" | grep -v '^Package:'; echo; } >>"$admin/status"
done
rm -rf "$control"
# Links that name an absolute path (libz.so -> /lib/...) point into the root instead.
find "$dir" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  ln -sfnr "$dir$(readlink "$link")" "$link"
done
rm -f "$dir"/var/cache/apt/archives/*.deb
# qemu-user looks up every absolute path in the root first: the root has no /dev, /proc, /sys
# or /tmp of its own, so that the programs under test see the machine's.
rm -rf --one-file-system "$dir/dev" "$dir/proc" "$dir/sys" "$dir/tmp" "$dir/run"
echo "$arch $suite $packages" >"$dir/.complete"
