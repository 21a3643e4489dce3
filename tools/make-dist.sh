#!/bin/bash
# Builds the setup program and a zip of the same program files from the
# release builds (the win32 and win64 presets):
#   dist/Ventiq-<version>-setup.exe   the 32-bit setup that ships
#   dist/Ventiq-<version>.zip         for people who install by hand
# The payload files get the commit's time (SOURCE_DATE_EPOCH when set), so two
# builds of one commit give the same bytes.
#
# Usage: tools/make-dist.sh [--out DIR] [--amd64-test] [--version VERSION]
#   --amd64-test  the same setup on NSIS's 64-bit stub, for the tests on
#                 machines that run 64-bit programs only (never shipped; no zip)
#   --version     another version to label the setup with (the tests' older
#                 release to upgrade from); by default the project's version
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/dist"
amd64_test=
version=
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$2; shift 2 ;;
    --amd64-test) amd64_test=1; shift ;;
    --version) version=$2; shift 2 ;;
    *) echo "usage: $0 [--out DIR] [--amd64-test] [--version VERSION]" >&2; exit 2 ;;
  esac
done

die() {
  echo "make-dist: $*" >&2
  exit 1
}

win32="$root/build/win32"
win64="$root/build/win64"
config_exe="$win32/config/win/VentiqConfig.exe"
dll32="$win32/plugin/win/Ventiq.dll"
dll64="$win64/plugin/win/Ventiq.dll"
for file in "$config_exe" "$dll32" "$dll64"; do
  [ -f "$file" ] || die "$file is missing: build the win32 and win64 presets first (make win32 win64)"
done

# The one version, as the binaries were built with it.
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win32/CMakeCache.txt")
[ -n "$project_version" ] || die "no project version in $win32/CMakeCache.txt"
[ "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win64/CMakeCache.txt")" = "$project_version" ] ||
  die "the win32 and win64 builds carry different versions: configure both again"
version=${version:-$project_version}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "version '$version' is not major.minor.patch"

# Ventiq Config's own editor writes the default settings file, on this machine.
native="$root/build/native-release"
if [ ! -f "$native/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset native-release >/dev/null) || die "could not configure $native"
fi
cmake --build "$native" --target write_default_settings >/dev/null || die "could not build write_default_settings"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct) || die "no commit to take the files' time from"
fi
export SOURCE_DATE_EPOCH

mkdir -p "$out"
out=$(cd "$out" && pwd)
payload=$(mktemp -d "$out/.payload.XXXXXX")
trap 'rm -rf "$payload"' EXIT
cp "$config_exe" "$payload/VentiqConfig.exe"
cp "$dll32" "$payload/Ventiq.dll"
cp "$dll64" "$payload/Ventiq64.dll"
cp "$root/README.md" "$payload/README.txt"
cp "$root/installer/LICENSE.txt" "$payload/LICENSE.txt"
"$native/installer/write_default_settings" "$payload/Ventiq.ini" || die "could not write the default settings"

if [ -n "$amd64_test" ]; then
  setup="$out/Ventiq-$version-setup-amd64-test.exe"
  test_define=-DAMD64_TEST_BUILD
else
  setup="$out/Ventiq-$version-setup.exe"
  test_define=
fi
# The uninstaller's first stage, which the setup carries as Uninstall.exe.
makensis -V2 -NOCD -DVERSION="$version" -DOUTFILE="$payload/Uninstall.exe" $test_define \
  "$root/installer/Uninstall.nsi" || die "makensis failed on the uninstaller's first stage"
touch -d "@$SOURCE_DATE_EPOCH" "$payload"/*
makensis -V2 -NOCD -DVERSION="$version" -DPAYLOAD="$payload" -DOUTFILE="$setup" $test_define \
  "$root/installer/Ventiq.nsi" || die "makensis failed"
echo "$setup"
[ -n "$amd64_test" ] && exit 0

# The zip holds the program files without a settings file, so unpacking it
# over an install cannot replace the user's settings.
zip="$out/Ventiq-$version.zip"
python3 - "$payload" "$zip" VentiqConfig.exe Ventiq.dll Ventiq64.dll README.txt LICENSE.txt <<'PY' ||
import os, sys, time, zipfile
payload, target, names = sys.argv[1], sys.argv[2], sys.argv[3:]
stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
with zipfile.ZipFile(target + ".part", "w", zipfile.ZIP_DEFLATED) as archive:
    for name in names:
        entry = zipfile.ZipInfo("Ventiq/" + name, stamp)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o644 << 16
        with open(os.path.join(payload, name), "rb") as source:
            archive.writestr(entry, source.read())
os.replace(target + ".part", target)
PY
  die "could not write $zip"
echo "$zip"
