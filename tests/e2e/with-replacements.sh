#!/bin/bash
# Runs a Windows program with the receiver emulator's hid.dll and setupapi.dll,
# which the fixture receiver_replacements puts into the prefix's system folder,
# preferred to Wine's own, in this process and the processes it starts.
# Usage: with-replacements.sh LOADER PROGRAM [ARG...]
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;hid,setupapi=n,b"
exec "$(dirname "$0")/../../cmake/wine-run.sh" "$@"
