#!/bin/sh
# Runs a cross-built program under Wine in the project's one prefix.
# Usage: wine-run.sh LOADER PROGRAM [ARG...]
loader=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:=$here/../build/wineprefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No browser or .NET installers, and no crash debugger: a crash must end the program with a failure.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
exec "$loader" "$@"
