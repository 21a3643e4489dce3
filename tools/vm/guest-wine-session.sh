#!/bin/bash
# In the emulated machine: a Wine session as tools/wine-session.sh gives on
# the host, in a prefix that runs 32- and 64-bit programs. The first boot
# makes it (a 32-bit wineboot, minutes under emulation) and keeps a copy in
# build/vm; later boots lay a layer in memory over that copy, so the prefix
# is writable at once and the copy stays as made. (A prefix made on a host
# that refuses 32-bit programs has no 32-bit system folder: the host's own
# prefix cannot serve.)
# Usage, in the guest: guest-wine-session.sh COMMAND [ARG...]
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
vm="$root/build/vm"
memory="$vm/memory"
prefix="$memory/wineprefix"
kept="$vm/wineprefix-$(/usr/lib/wine/wine64 --version | tr -c 'A-Za-z0-9.\n-' _)"

die() {
  echo "guest-wine-session: $*" >&2
  exit 125
}

started=$SECONDS
mkdir -p "$memory"
mount -t tmpfs -o mode=755 memory "$memory" || die "could not mount a folder in memory for the prefix"
mkdir "$prefix" "$memory/upper" "$memory/work"
if [ -f "$kept/.ventiq-ready" ]; then
  mount -t overlay -o "lowerdir=$kept,upperdir=$memory/upper,workdir=$memory/work" wineprefix "$prefix" ||
    die "could not lay a layer in memory over the kept prefix $kept"
fi
export VENTIQ_WINEPREFIX="$prefix"
if [ ! -f "$prefix/.ventiq-ready" ]; then
  rm -rf "$vm"/wineprefix-*
  if ! "$root/tools/wine-session.sh" true; then
    tail -n 40 "$prefix-setup.log"
    die "could not prepare the Wine prefix"
  fi
  rm -rf "$kept.new"
  cp -a "$prefix" "$kept.new" && mv "$kept.new" "$kept" || die "could not keep the prefix in $kept"
  echo "guest: made the Wine prefix in $((SECONDS - started)) s and kept it in $kept"
fi
# The setup's lifecycle test lays its own fresh prefix over the kept one.
export VENTIQ_FRESH_PREFIX="$kept"
exec "$root/tools/wine-session.sh" "$@"
