#!/bin/bash
# Runs every benchmark program of the Windows presets (optimised builds, under
# Wine) and of the native preset (built with sanitizers: its figures are only
# indicative). The programs print figures; nothing here judges them.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
for preset in win32 win64 native; do
  case $preset in
    win32) runner=("$root/cmake/wine-run.sh" wine) ;;
    win64) runner=("$root/cmake/wine-run.sh" /usr/lib/wine/wine64) ;;
    native) runner=() ;;
  esac
  while IFS= read -r program; do
    echo "== $preset: $(basename "$program")"
    (cd "$(dirname "$program")" && "${runner[@]}" "$program")
  done < <(find "$root/build/$preset" -maxdepth 3 -type f \( -name '*_bench' -o -name '*_bench.exe' \) | sort)
done
