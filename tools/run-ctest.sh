#!/bin/bash
# Runs the tests of every preset as one ctest run, so that one summary ends it.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
cat >"$root/build/CTestTestfile.cmake" <<CTEST
subdirs("native" "win32" "win64")
CTEST
exec ctest --test-dir "$root/build" --output-on-failure -j2 "$@"
