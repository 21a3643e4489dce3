#!/bin/bash
# Unpacks Debian's amd64 kernel package into build/vm/kernel for the emulated
# machine that runs the 32-bit tests where this host cannot. Nothing is
# installed on the host: the package is downloaded and unpacked with dpkg-deb.
# Prints the folder of the unpacked kernel. Does nothing when one is there.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
kernels="$root/build/vm/kernel"

current=$(ls -d "$kernels"/*/boot 2>/dev/null | sort -V | tail -n 1 || true)
if [ -n "$current" ]; then
  dirname "$current"
  exit 0
fi

# The versioned package that the metapackage stands for (linux-image-6.1.0-N-amd64).
package() { apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n 1; }
name=$(package)
if [ -z "$name" ]; then
  apt-get update -qq >&2
  name=$(package)
fi
[ -n "$name" ] || { echo "fetch-kernel: apt knows no linux-image-amd64" >&2; exit 1; }

download="$kernels/.download"
rm -rf "$download"
mkdir -p "$download"
# apt's download user cannot write into the build tree; root downloads it then.
(cd "$download" && apt-get download -qq "$name" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true)
deb=$(ls "$download"/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "fetch-kernel: could not download $name" >&2; exit 1; }
version=${name#linux-image-}
dpkg-deb -x "$deb" "$download/$version"
[ -f "$download/$version/boot/vmlinuz-$version" ] || { echo "fetch-kernel: $deb holds no vmlinuz-$version" >&2; exit 1; }
mv "$download/$version" "$kernels/$version"
rm -rf "$download"
echo "$kernels/$version"
