#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Registers qemu-user (Debian's qemu-user-static) with the kernel's binfmt_misc for the given
# processors, so that their programs start as any other: the cross builds' tests start the
# built programs, and a debootstrap of a foreign root runs its tools. Needs root.
# Usage: tools/qemu-binfmt.sh aarch64 arm ...
set -euo pipefail
[ -f /proc/sys/fs/binfmt_misc/register ] ||
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc ||
  { echo "binfmt_misc cannot be mounted" >&2; exit 1; }
for cpu in "$@"; do
  [ -e "/proc/sys/fs/binfmt_misc/qemu-$cpu" ] || update-binfmts --enable "qemu-$cpu" ||
    { echo "qemu-$cpu cannot be registered (is qemu-user-static installed?)" >&2; exit 1; }
done
