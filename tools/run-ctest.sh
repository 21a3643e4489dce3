#!/bin/bash
# Runs the tests of every preset, and says where the 32-bit Windows tests ran.
# Where this machine runs 32-bit programs, everything is one ctest run here.
# Where its kernel refuses them, the win32 tests and the release setup's
# lifecycle test (a 32-bit program) run in one boot of the emulated machine
# (tools/vm), after the rest has run here; a failure there fails this script.
# Usage: tools/run-ctest.sh [--win32-only] [CTEST-ARG...]
#   --win32-only   only the 32-bit tests (make test-win32)
# Called inside tools/wine-session.sh, which tells whether 32-bit programs run.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
only_win32=
[ "${1:-}" = --win32-only ] && { only_win32=1; shift; }
# Selected by name, so that new 32-bit tests are covered without a list here.
win32_tests='^win32\.|^win64\.installer_lifecycle_release$'
# The guest's time limit, past which it is ended and the run fails.
guest_time_limit=${VENTIQ_GUEST_TIME_LIMIT:-3000}

cat >"$root/build/CTestTestfile.cmake" <<CTEST
subdirs("native" "win32" "win64")
CTEST
run_ctest() { ctest --test-dir "$root/build" --output-on-failure -j2 "$@"; }

if [ -z "${VENTIQ_WIN32_NOT_RUN:-}" ]; then
  started=$SECONDS
  if [ -n "$only_win32" ]; then run_ctest -R "$win32_tests" "$@"; else run_ctest "$@"; fi
  status=$?
  echo
  echo "The 32-bit Windows tests ran directly on this machine (with the rest, $((SECONDS - started)) s)."
  exit $status
fi

status=0
if [ -n "$only_win32" ]; then
  # The release setup's lifecycle needs the setups that this test builds.
  run_ctest -R '^win64\.installer_setups$' "$@" || status=1
else
  run_ctest -E "$win32_tests" "$@" || status=1
fi

echo
echo "This machine's kernel refuses 32-bit programs ($VENTIQ_WIN32_NOT_RUN);"
echo "the 32-bit tests run in the emulated machine (tools/vm), time limit $guest_time_limit s:"
started=$SECONDS
# The setups were built here; ctest would otherwise build them again in the guest.
# The settings fuzz corpus replays a sample there (every input named by what it
# exercises, an eighth of the rest): its 32-bit run checks the same profile
# functions of the same Wine as the 64-bit run here, and the whole took 705 s.
VENTIQ_CORPUS_SAMPLE=8 "$root/tools/vm/run-in-guest.sh" --wine --time-limit "$guest_time_limit" \
  ctest --test-dir "$root/build" --output-on-failure -j2 -R "$win32_tests" -FA installer_setups "$@"
guest_status=$?
guest_time=$((SECONDS - started))
echo
case $guest_status in
  0) echo "The 32-bit Windows tests ran in the emulated machine and passed; the guest took ${guest_time} s." ;;
  124) echo "The 32-bit Windows tests did not finish in the emulated machine within $guest_time_limit s: failed." ;;
  *) echo "The 32-bit Windows tests ran in the emulated machine and failed (exit code $guest_status); the guest took ${guest_time} s." ;;
esac
[ "$guest_status" = 0 ] || status=1
exit $status
