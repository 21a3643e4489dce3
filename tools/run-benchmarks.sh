#!/bin/bash
# Runs every benchmark program of the optimised builds: the Windows presets
# under Wine and the native release preset. The programs print figures; nothing
# here judges them, but a program that fails makes the run fail.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
failed=()
not_run=()
for preset in win32 win64 native-release; do
  loader=
  case $preset in
    win32) loader=/usr/lib/wine/wine ;;
    win64) loader=/usr/lib/wine/wine64 ;;
  esac
  while IFS= read -r program; do
    echo "== $preset: $(basename "$program")"
    if [ -z "$loader" ]; then
      runner=()
    elif [ "$(basename "$program")" = cycle_bench.exe ]; then
      # It talks to the receiver emulator, through the replacements in the prefix's system folder.
      replacements="$root/build/$preset/tests/receiver_emulator/replacement"
      "$root/tests/receiver_emulator/install-replacements.sh" "$loader" "$replacements/hid.dll" \
        "$replacements/setupapi.dll" >/dev/null
      runner=("$root/tests/e2e/with-replacements.sh" "$loader")
    else
      runner=("$root/cmake/wine-run.sh" "$loader")
    fi
    (cd "$(dirname "$program")" && "${runner[@]}" "$program")
    case $? in
      0) ;;
      77) not_run+=("$preset/$(basename "$program")") ;;
      *) failed+=("$preset/$(basename "$program")") ;;
    esac
  done < <(find "$root/build/$preset" -maxdepth 3 -type f \( -name '*_bench' -o -name '*_bench.exe' \) | sort)
done
if [ ${#not_run[@]} -gt 0 ]; then
  echo
  echo "Not run on this machine: ${not_run[*]}"
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo
  echo "Benchmark programs that failed: ${failed[*]}" >&2
  exit 1
fi
