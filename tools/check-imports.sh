#!/bin/bash
# Checks a shipped Windows binary: a PE file for the expected machine that
# imports no mingw runtime DLL, so it runs with nothing but system DLLs beside it.
# Usage: tools/check-imports.sh OBJDUMP MACHINE FILE   (MACHINE: i386 or x86-64)
set -u
if [ $# -ne 3 ]; then
  echo "usage: $0 OBJDUMP MACHINE FILE" >&2
  exit 2
fi
objdump=$1 machine=$2 file=$3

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
runtime=$(grep -iE '^(libstdc\+\+|libgcc|libwinpthread|libssp|libatomic|libgomp|libquadmath)' <<<"$imports")
if [ -n "$runtime" ]; then
  echo "$file imports mingw runtime DLLs:" >&2
  echo "$runtime" >&2
  exit 1
fi
echo "$file: pei-$machine, imports:" $imports
