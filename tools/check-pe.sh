#!/bin/bash
# Checks a Windows binary without running it: a PE file for the expected
# machine that imports only system DLLs, so it runs with nothing beside it,
# neither hid.dll nor setupapi.dll among them, and that exports each given name
# exactly as written (no stdcall decoration).
# Usage: tools/check-pe.sh OBJDUMP MACHINE FILE [EXPORT...]   (MACHINE: i386 or x86-64)
set -u
if [ $# -lt 3 ]; then
  echo "usage: $0 OBJDUMP MACHINE FILE [EXPORT...]" >&2
  exit 2
fi
objdump=$1 machine=$2 file=$3
shift 3

header=$("$objdump" -f "$file" 2>&1) || { echo "$file: not readable as an object file: $header" >&2; exit 1; }
format=$(sed -n 's/.*file format \(.*\)$/\1/p' <<<"$header")
if [ "$format" != "pei-$machine" ]; then
  echo "$file: file format '$format', expected 'pei-$machine'" >&2
  exit 1
fi

private=$("$objdump" -p "$file") || { echo "$file: no PE headers" >&2; exit 1; }
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$private")
if [ -z "$imports" ]; then
  echo "$file: no import table found" >&2
  exit 1
fi
# Neither is a protected system library: an import of either is looked up in
# the binary's own folder first, where anyone who can write there may put one.
# They are loaded from the system folder at run time instead.
searched=$(grep -iE '^(hid|setupapi)\.dll$' <<<"$imports")
if [ -n "$searched" ]; then
  echo "$file imports" $searched "statically; load it from the system folder at run time:" >&2
  echo "a copy beside the binary would be loaded instead of the system's" >&2
  exit 1
fi
# The DLLs that every supported Windows has; anything else would have to ship beside the binary.
system='^(kernel32|user32|gdi32|advapi32|ole32|oleaut32|shell32|shlwapi|comctl32|comdlg32|uxtheme|gdiplus|msvcrt|version|winmm|rpcrt4|ws2_32|api-ms-win-[a-z0-9-]+)\.dll$'
foreign=$(grep -viE "$system" <<<"$imports")
if [ -n "$foreign" ]; then
  echo "$file imports DLLs that are not part of Windows:" >&2
  echo "$foreign" >&2
  exit 1
fi

if [ $# -gt 0 ]; then
  # objdump lists exports as "[ordinal] name" under the name pointer table.
  exported=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' <<<"$private")
  for name in "$@"; do
    if ! grep -qxF "$name" <<<"$exported"; then
      echo "$file does not export '$name' undecorated; its exports:" >&2
      echo "${exported:-(none)}" >&2
      exit 1
    fi
  done
  echo "$file: exports $*"
fi
echo "$file: pei-$machine, imports:" $imports
