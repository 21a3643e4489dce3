#!/bin/bash
# The release files as a user downloads them, read without running anything:
# the setup is a 32-bit Windows program carrying the project's version and
# exactly the shipped files; the zip holds the same program files.
# Usage: release_contents_test.sh SETUP ZIP VERSION
set -u
setup=$1 zip=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# One "Name = value" line of 7-Zip's technical listing of FILE as a PE file.
pe_property() { 7zz l -tPE -slt "$1" 2>/dev/null | sed -n "s/^$2 = //p" | head -n 1; }
# A string of the version resource, as 7-Zip shows it in the PE file's comment.
version_string() { 7zz l -tPE -slt "$1" 2>/dev/null | sed -n "s/^$2: //p" | head -n 1; }

check_pe() {
  local file=$1 cpu=$2 got
  got=$(pe_property "$file" CPU)
  [ "$got" = "$cpu" ] || fail "$(basename "$file"): CPU [$got], expected [$cpu]"
  for name in FileVersion ProductVersion; do
    got=$(version_string "$file" "$name")
    [ "$got" = "$version.0" ] || fail "$(basename "$file"): $name [$got], expected [$version.0]"
  done
}

[ -f "$setup" ] || { echo "FAILED: no setup $setup"; exit 1; }
check_pe "$setup" x86
[[ $(pe_property "$setup" Characteristics) == *"Executable 32-bit"* ]] || fail "the setup is no 32-bit executable"
[ "$(version_string "$setup" ProductName)" = Ventiq ] || fail "the setup's product name is not Ventiq"

# NSIS's own helper and the uninstaller, which the setup writes, come with the
# files; Uninstall.exe is the uninstaller's first stage.
expected='$PLUGINSDIR/System.dll
LICENSE.txt
README.txt
Uninstall.dat
Uninstall.exe
Ventiq.dll
Ventiq.ini
Ventiq64.dll
VentiqConfig.exe'
listed=$(7zz l -slt "$setup" | sed -n 's/^Path = //p' | tail -n +2 | LC_ALL=C sort)
[ "$listed" = "$expected" ] || fail "the setup holds:"$'\n'"$listed"$'\n'"expected:"$'\n'"$expected"

7zz x -y -o"$work/setup" "$setup" >/dev/null || fail "7-Zip could not unpack the setup"
check_pe "$work/setup/VentiqConfig.exe" x86
check_pe "$work/setup/Ventiq.dll" x86
check_pe "$work/setup/Ventiq64.dll" x64
check_pe "$work/setup/Uninstall.exe" x86
cmp -s "$work/setup/README.txt" "$(dirname "$0")/../../README.md" || fail "README.txt is not the project's README"
tr -d '\r' <"$work/setup/Ventiq.ini" | grep -qx '\[SENSORS LOCATION\]' || fail "Ventiq.ini is not a settings file"

listed=$(7zz l -slt "$zip" | sed -n 's/^Path = //p' | tail -n +2 | LC_ALL=C sort)
expected='Ventiq/LICENSE.txt
Ventiq/README.txt
Ventiq/Ventiq.dll
Ventiq/Ventiq64.dll
Ventiq/VentiqConfig.exe'
[ "$listed" = "$expected" ] || fail "the zip holds:"$'\n'"$listed"
7zz x -y -o"$work/zip" "$zip" >/dev/null || fail "7-Zip could not unpack the zip"
for name in LICENSE.txt README.txt Ventiq.dll Ventiq64.dll VentiqConfig.exe; do
  cmp -s "$work/setup/$name" "$work/zip/Ventiq/$name" || fail "the zip's $name differs from the setup's"
done

if [ "$failures" = 0 ]; then
  echo "the release setup and zip hold what they should"
  exit 0
fi
exit 1
