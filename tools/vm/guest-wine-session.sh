#!/bin/bash
# In the emulated machine: a Wine session as tools/wine-session.sh gives on
# the host, in a prefix that runs 32- and 64-bit programs. The prefix lives in
# the guest's memory; the first boot makes it (a 32-bit wineboot, minutes under
# emulation) and keeps a copy in build/vm, which later boots unpack instead.
# (A prefix made on a host that refuses 32-bit programs has no 32-bit system
# folder, so the host's own prefix cannot serve.)
# Usage, in the guest: guest-wine-session.sh COMMAND [ARG...]
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
vm="$root/build/vm"
memory="$vm/memory"
prefix="$memory/wineprefix"
saved="$vm/wineprefix-$(/usr/lib/wine/wine64 --version | tr -c 'A-Za-z0-9.\n-' _).tar"

die() {
  echo "guest-wine-session: $*" >&2
  exit 125
}

started=$SECONDS
mkdir -p "$memory"
mount -t tmpfs -o mode=755 memory "$memory" || die "could not mount a folder in memory for the prefix"
mkdir "$prefix"
if [ -f "$saved" ]; then
  tar -xf "$saved" -C "$prefix" || die "could not unpack the kept prefix $saved"
  echo "guest: unpacked the kept Wine prefix in $((SECONDS - started)) s"
fi
export VENTIQ_WINEPREFIX="$prefix"
if [ ! -f "$prefix/.ventiq-ready" ]; then
  rm -f "$vm"/wineprefix-*.tar
  if ! "$root/tools/wine-session.sh" true; then
    tail -n 40 "$prefix-setup.log"
    die "could not prepare the Wine prefix"
  fi
  tar -cf "$saved.new" -C "$prefix" . && mv "$saved.new" "$saved" || die "could not keep the prefix in $saved"
  echo "guest: made the Wine prefix in $((SECONDS - started)) s and kept it in $saved"
fi
exec "$root/tools/wine-session.sh" "$@"
