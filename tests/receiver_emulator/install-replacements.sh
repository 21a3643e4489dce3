#!/bin/bash
# Puts the receiver emulator's hid.dll and setupapi.dll where the deliverables
# load them from, the system folder of the prefix in WINEPREFIX (the tests' one
# unless set): system32 for the 64-bit loader's programs, syswow64 for the
# 32-bit one's. Only a process started with WINEDLLOVERRIDES="hid,setupapi=n,b"
# takes them: the prefix's own overrides keep Wine's built-in ones for every
# other, which without them would take a native hid.dll from the system folder.
# Usage: install-replacements.sh LOADER HID-DLL SETUPAPI-DLL
# Exits 77 (skipped) where this machine cannot start LOADER's programs.
set -u
loader=$1 hid=$2 setupapi=$3
. "$(dirname "$0")/../../cmake/wine-env.sh"
if reason=$(wine_loader_refusal "$loader"); then
  echo "not run: $reason"
  exit 77
fi
case $loader in
  "$WINE_LOADER64") system="$WINEPREFIX/drive_c/windows/system32" ;;
  "$WINE_LOADER32") system="$WINEPREFIX/drive_c/windows/syswow64" ;;
  *) echo "FAILED: unknown Wine loader $loader" >&2; exit 2 ;;
esac
[ -d "$system" ] || { echo "FAILED: no $system; prepare the prefix first (tools/wine-session.sh)" >&2; exit 1; }

# Before a native library lies there. The prefix's registry is shared by every
# process of the prefix, and by both bitnesses.
for name in hid setupapi; do
  "$WINE_LOADER64" reg add 'HKCU\Software\Wine\DllOverrides' /v "$name" /d builtin /f </dev/null >/dev/null 2>&1 ||
    { echo "FAILED: could not keep Wine's own $name.dll for the prefix's other processes" >&2; exit 1; }
done
# Other tests of the prefix run meanwhile: each file is replaced in one rename,
# and only when it differs, so that no process finds half a library.
for file in "$hid" "$setupapi"; do
  target="$system/$(basename "$file")"
  cmp -s "$file" "$target" && continue
  cp "$file" "$target.$$" && mv -f "$target.$$" "$target" ||
    { rm -f "$target.$$"; echo "FAILED: could not put $file into $system" >&2; exit 1; }
done
echo "the emulator's hid.dll and setupapi.dll are in $system"
