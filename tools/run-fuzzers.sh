#!/bin/bash
# Fuzzes every target that the fuzz preset built, one after the other, for
# FUZZ_SECONDS each (60 unless set); FUZZ_TARGETS, a list of names, picks some.
# The committed corpora are read and never written: what a target finds goes
# to build/fuzz/findings/<target>/, new inputs to new/ and the input of a crash
# or a broken property to crashes/. The last lines say what was found where.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
findings=$root/build/fuzz/findings
# A target that writes the settings file syncs it to disk: memory is faster.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

shopt -s nullglob
descriptions=("$root"/build/fuzz/fuzz-targets/*)
if [ ${#descriptions[@]} -eq 0 ]; then
  echo "no fuzz targets in build/fuzz: build the fuzz preset first (make fuzz does)" >&2
  exit 1
fi

count() { local files=("$1"/*); echo ${#files[@]}; }

summary=()
crashed=0
for description in "${descriptions[@]}"; do
  name=$(basename "$description")
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  { read -r binary; read -r corpus; } <"$description"
  mkdir -p "$findings/$name/new" "$findings/$name/crashes"
  before=$(count "$findings/$name/new")
  crashes_before=$(count "$findings/$name/crashes")
  echo "fuzzing $name for $seconds s (corpus $corpus)"
  # libFuzzer adds what it finds to the first folder only.
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$name/crashes/" "$findings/$name/new" "$corpus" >"$findings/$name/log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/$name/log")
  added=$(( $(count "$findings/$name/new") - before ))
  new_crashes=$(( $(count "$findings/$name/crashes") - crashes_before ))
  line="$name: ${runs:-0} runs, $added new inputs in build/fuzz/findings/$name/new"
  if [ "$status" -ne 0 ] || [ "$new_crashes" -gt 0 ]; then
    crashed=1
    line="$line, FAILED (exit $status): $new_crashes crash inputs in build/fuzz/findings/$name/crashes, log in build/fuzz/findings/$name/log"
    grep -m1 -E "property broken|ERROR: |runtime error" "$findings/$name/log" | sed 's/^/    /'
  fi
  summary+=("$line")
done

echo
printf '%s\n' "${summary[@]}"
echo
echo "New inputs stay out of the committed corpora until someone keeps them: a crash input,"
echo "shortened with '<target> -minimize_crash=1 -runs=100000 <input>', goes into the target's corpus"
echo "folder under a name that says what it found, with the fix; new inputs that widen coverage can be"
echo "merged with '<target> -merge=1 <corpus folder> build/fuzz/findings/<target>/new'."
exit $crashed
