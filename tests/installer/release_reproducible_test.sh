#!/bin/bash
# Two builds of the release files from one commit give the same bytes.
# Usage: release_reproducible_test.sh DIST-FOLDER VERSION
set -u
dist=$1 version=$2
here=$(cd "$(dirname "$0")" && pwd)
again=$(mktemp -d)
trap 'rm -rf "$again"' EXIT
"$here/../../tools/make-dist.sh" --out "$again" >/dev/null || { echo "FAILED: make-dist.sh"; exit 1; }
status=0
for name in "Ventiq-$version-setup.exe" "Ventiq-$version.zip"; do
  if cmp "$dist/$name" "$again/$name"; then
    echo "ok: $name is the same"
  else
    echo "FAILED: a second build of $name differs"
    status=1
  fi
done
exit $status
