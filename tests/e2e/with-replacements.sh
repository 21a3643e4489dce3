#!/bin/bash
# Runs a Windows program with the hid.dll and setupapi.dll beside it (the
# receiver emulator's) preferred to Wine's own, in this process and the
# processes it starts. Usage: with-replacements.sh LOADER PROGRAM [ARG...]
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;hid,setupapi=n,b"
exec "$(dirname "$0")/../../cmake/wine-run.sh" "$@"
