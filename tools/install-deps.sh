#!/bin/bash
# Installs what the build and the tests need on Debian 12, in one apt-get call,
# and nothing when everything is there already.
set -eu

packages=(
  cmake ninja-build g++ googletest libgtest-dev
  mingw-w64 mingw-w64-tools
  wine wine32 wine64 libwine-dev
  xvfb imagemagick
  python3 ffmpeg  # the configuration program's clip: drawn by a script, checked with ffmpeg's decoder
)

need_i386=
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done

if [ -z "$need_i386" ] && [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" != 0 ]; then
  echo "missing packages: ${missing[*]}${need_i386:+ (and the i386 architecture)}; run as root to install them" >&2
  exit 1
fi

echo "Installing: ${missing[*]}${need_i386:+ (adding the i386 architecture for wine32)}"
[ -n "$need_i386" ] && dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
