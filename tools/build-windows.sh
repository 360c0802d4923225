#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-builds fqm for 64-bit Windows with Debian's mingw-w64 and leaves DIR/fqm.exe (and its
# console companion fqm.com), linked statically (no DLL needed beside it), a portable zip with
# a README for Windows users and the notices, an installer made by makensis, and SHA256SUMS.
# SDL2 and libpng are cross-built once from Debian's source packages, GoogleTest from Debian's
# googletest sources; they are cached in DIR/deps. Usage: tools/build-windows.sh [DIR]
# (default build/windows). FQM_JOBS sets the number of parallel build jobs (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(realpath -m "${1:-$root/build/windows}")"
jobs="${FQM_JOBS:-$(nproc)}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
deps="$dir/deps"
prefix="$deps/prefix"

"$root/tools/install-deps.sh" windows

# A private apt configuration that knows only deb-src entries, made from the machine's own apt
# sources, so that `apt-get source` works without touching the system's apt setup.
apt_opts=()
setup_source_apt() {
  local a="$deps/apt" f
  mkdir -p "$a/parts" "$a/lists/partial" "$a/cache/archives/partial"
  : >"$a/sources.list"
  : >"$a/parts/deb-src.sources"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      { src = 0; out = ""
        for (i = 1; i <= NF; i++) {
          line = $i
          if (line ~ /^#/) continue
          if (line ~ /^Types:/) { if (line ~ /[ \t]deb([ \t]|$)/) src = 1; line = "Types: deb-src" }
          out = out line "\n"
        }
        if (src) printf "%s\n", out }' "$f" >>"$a/parts/deb-src.sources"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f" >>"$a/sources.list"
  done
  apt_opts=(-o "Dir::Etc::SourceList=$a/sources.list" -o "Dir::Etc::SourceParts=$a/parts"
    -o "Dir::State::Lists=$a/lists" -o "Dir::Cache=$a/cache" -o Debug::NoLocking=1)
  [ "$(id -u)" -ne 0 ] || apt_opts+=(-o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" -q update >"$deps/apt-update.log" 2>&1 ||
    { tail -n 5 "$deps/apt-update.log" >&2; exit 1; }
}

# Unpacks Debian source package $1 into $deps/src and prints the folder it made. A mirror may
# lack the newest version's files: then the older versions it lists are tried in turn.
fetch_source() {
  local package="$1" version
  [ ${#apt_opts[@]} -gt 0 ] || setup_source_apt
  mkdir -p "$deps/src"
  for version in "" $(apt-cache "${apt_opts[@]}" showsrc "$package" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -rV | uniq); do
    rm -rf "$deps/src/$package" && mkdir -p "$deps/src/$package"
    if (cd "$deps/src/$package" &&
      apt-get "${apt_opts[@]}" -q source "$package${version:+=$version}" >>"$deps/fetch.log" 2>&1); then
      find "$deps/src/$package" -mindepth 1 -maxdepth 1 -type d -print -quit
      return 0
    fi
  done
  echo "could not fetch the source package $package (see $deps/fetch.log)" >&2
  exit 1
}

# Cross-builds and installs a CMake project into $prefix once: $1 name, $2 source folder,
# the rest CMake options. The paths of this machine stay out of the code (__FILE__ in the
# libraries' assertions). A marker says which recipe built it: a new one builds again.
recipe=2
build_dependency() {
  local name="$1" source="$2"
  shift 2
  echo "--- $name ---"
  rm -rf "$deps/build/$name"
  cmake -S "$source" -B "$deps/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS="-ffile-prefix-map=$deps/=" -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$deps/=" \
    "$@" >"$deps/$name.log" 2>&1 &&
    cmake --build "$deps/build/$name" -j"$jobs" >>"$deps/$name.log" 2>&1 &&
    cmake --install "$deps/build/$name" >>"$deps/$name.log" 2>&1 ||
    { tail -n 20 "$deps/$name.log" >&2; exit 1; }
  touch "$prefix/.built-$name-$recipe"
}

started=$SECONDS
mkdir -p "$prefix"
if [ ! -f "$prefix/.built-sdl2-$recipe" ]; then
  source_dir="$(fetch_source libsdl2)"
  build_dependency sdl2 "$source_dir" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
fi
if [ ! -f "$prefix/.built-libpng-$recipe" ]; then
  source_dir="$(fetch_source libpng1.6)"
  build_dependency libpng "$source_dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF
fi
if [ ! -f "$prefix/.built-googletest-$recipe" ]; then
  build_dependency googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
fi
echo "libraries ready after $((SECONDS - started)) s"

cmake --preset windows -S "$root" -B "$dir" -DFQM_WINDOWS_DEPS="$prefix" >/dev/null
cmake --build "$dir" -j"$jobs"
echo "fqm.exe built after $((SECONDS - started)) s"

# What Windows users get: the two programs, a README for them (and its German, LIESMICH.txt),
# the licence and the font notice
# (text in CR LF), as a portable zip and an installer, with SHA256SUMS beside them. Every time
# stamp is SOURCE_DATE_EPOCH (by default the last commit's time), so the same sources give the
# same bytes.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")"
epoch="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}"
export SOURCE_DATE_EPOCH="$epoch" TZ=UTC
stage="$dir/zip/fqm-$version-windows"
rm -rf "$dir/zip" && mkdir -p "$stage"
cp "$dir/fqm.exe" "$dir/fqm.com" "$stage/"
crlf() { sed -e 's/\r$//' -e 's/$/\r/' "$@"; }
sed "s/@VERSION@/$version/g" "$root/packaging/windows/README.txt" | crlf >"$stage/README.txt"
sed "s/@VERSION@/$version/g" "$root/packaging/windows/LIESMICH.txt" | crlf >"$stage/LIESMICH.txt"
crlf "$root/LICENSE" >"$stage/LICENSE.txt"
crlf "$root/tools/fonts-notice.txt" >"$stage/fonts-notice.txt"
find "$dir/zip" -exec touch -h -d "@$epoch" {} +
zipfile="fqm-$version-windows-x86_64.zip"
rm -f "$dir/$zipfile"
(cd "$dir/zip" && find "fqm-$version-windows" | LC_ALL=C sort |
  zip -q -X -D -@ "$dir/$zipfile")
setup="fqm-$version-windows-x86_64-setup.exe"
size_kb=$(du -k -c "$stage"/* | tail -n 1 | cut -f 1)
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" \
  -DICON="$dir/windows/fqm.ico" -DOUTFILE="$dir/$setup" -DSIZE_KB="$size_kb" \
  "$root/packaging/windows/fqm.nsi"
(cd "$dir" && sha256sum "$zipfile" "$setup" >SHA256SUMS)
echo "$dir/fqm.exe"
echo "$dir/$zipfile"
echo "$dir/$setup"
