#!/bin/bash
# Installs what the build and the tests need on Debian 12, in one apt-get call,
# and nothing when everything is there already. With --fuzz, also clang and its
# libFuzzer runtime for `make fuzz`, without their recommended extras (a full
# LLVM development kit that the fuzz targets do not use).
set -eu

packages=(
  cmake ninja-build g++ googletest libgtest-dev
  mingw-w64 mingw-w64-tools
  wine wine32 wine64 libwine-dev
  xvfb imagemagick
  python3 ffmpeg  # the configuration program's clip: drawn by a script, checked with ffmpeg's decoder
  nsis 7zip  # the setup program (make dist): built with makensis, its contents read with 7zz
  # The emulated machine of the 32-bit tests where the kernel refuses 32-bit programs (tools/vm).
  qemu-system-x86 busybox-static cpio
)
fuzz_packages=(clang libclang-rt-14-dev)

fuzz=
[ "${1:-}" = --fuzz ] && fuzz=1

need_i386=
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1

not_installed() {
  local package status
  for package in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || echo "$package"
  done
}
mapfile -t missing < <(not_installed "${packages[@]}")
missing_fuzz=()
[ -n "$fuzz" ] && mapfile -t missing_fuzz < <(not_installed "${fuzz_packages[@]}")

# Debian's kernel for the emulated machine, unpacked into the build tree
# (tools/vm/fetch-kernel.sh), where Wine's 32-bit loader cannot start.
fetch_guest_kernel() {
  [ "$(/usr/lib/wine/wine --version >/dev/null 2>&1; echo $?)" = 126 ] || return 0
  "$(dirname "$0")/vm/fetch-kernel.sh" >/dev/null
}

if [ -z "$need_i386" ] && [ ${#missing[@]} -eq 0 ] && [ ${#missing_fuzz[@]} -eq 0 ]; then
  fetch_guest_kernel
  exit 0
fi

if [ "$(id -u)" != 0 ]; then
  echo "missing packages: ${missing[*]} ${missing_fuzz[*]}${need_i386:+ (and the i386 architecture)}; run as root to install them" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ -n "$need_i386" ] || [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}${need_i386:+ (adding the i386 architecture for wine32)}"
  [ -n "$need_i386" ] && dpkg --add-architecture i386
  apt-get update -qq
  # The emulator without its recommended extras (firmware for other machines, a GUI).
  mapfile -t plain < <(printf '%s\n' "${missing[@]}" | grep -vx qemu-system-x86 || true)
  [ ${#plain[@]} -gt 0 ] && apt-get install -y -qq "${plain[@]}" >/dev/null
  if printf '%s\n' "${missing[@]}" | grep -qx qemu-system-x86; then
    apt-get install -y -qq --no-install-recommends qemu-system-x86 >/dev/null
  fi
fi
if [ ${#missing_fuzz[@]} -gt 0 ]; then
  echo "Installing for the fuzz targets: ${missing_fuzz[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing_fuzz[@]}" >/dev/null
fi
fetch_guest_kernel
