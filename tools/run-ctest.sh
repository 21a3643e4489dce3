#!/bin/bash
# Runs the tests of every preset as one ctest run, so that one summary ends it,
# and then says plainly what this machine could not run.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
cat >"$root/build/CTestTestfile.cmake" <<CTEST
subdirs("native" "win32" "win64")
CTEST
ctest --test-dir "$root/build" --output-on-failure -j2 "$@"
status=$?
if [ -n "${VENTIQ_WIN32_NOT_RUN:-}" ]; then
  echo
  echo "The 32-bit Windows binaries were built but their test programs were not run:"
  echo "$VENTIQ_WIN32_NOT_RUN."
  echo "Their PE checks (machine, system-only imports, undecorated COM exports) ran;"
  echo "the 32-bit record sizes are checked when the win32 preset compiles."
  echo "The release setup, a 32-bit program, was not run either (win64.installer_lifecycle_release);"
  echo "its contents were read with 7zz and its 64-bit test build ran its test instead."
fi
exit $status
