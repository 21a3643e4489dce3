#!/bin/bash
# Runs a cross-built program under Wine in the project's one prefix.
# Usage: wine-run.sh LOADER PROGRAM [ARG...]
# Exits 77, which ctest reads as skipped, when this machine cannot start the
# loader's programs at all; the program itself never runs then.
loader=$1; shift
. "$(dirname "$0")/wine-env.sh"
if reason=$(wine_loader_refusal "$loader"); then
  echo "not run: $reason"
  exit 77
fi
exec "$loader" "$@"
