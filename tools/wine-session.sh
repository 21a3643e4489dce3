#!/bin/bash
# Prepares what the Windows tests run in and runs a command inside it:
# one Xvfb display, one Wine prefix under the build tree (made once, kept),
# a warm persistent wineserver, and a read-only folder for the tests of
# unwritable settings folders. Everything started here is stopped on exit.
# Usage: tools/wine-session.sh COMMAND [ARG...]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
mkdir -p "$build"

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
readonly_dir="$build/readonly"

xvfb_pid=
mounted=
cleanup() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 && wait "$xvfb_pid" 2>/dev/null
  [ -n "$mounted" ] && umount "$readonly_dir" >/dev/null 2>&1
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A wineserver that started without a display breaks every later window.
wineserver -k >/dev/null 2>&1
wineserver -w >/dev/null 2>&1

display=99
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Preparing the Wine prefix $WINEPREFIX (once)"
  wineboot --init >/dev/null 2>&1
  wineserver -w
  # Without a window manager, destroying a shown window waits two seconds.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
fi

# A persistent, warm server keeps each test program's start near 20 ms; it is
# started here because starting it from inside a ctest test can hang that test.
# The desktop process starts with the first window a program makes and stays;
# started from a test, it would hold that test's output pipe open.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1
/usr/lib/wine/wine64 explorer.exe /desktop </dev/null >/dev/null 2>&1 &
for _ in $(seq 50); do pgrep -f 'explorer.exe /desktop' >/dev/null && break; sleep 0.1; done

# It holds one settings file, to show that a failed write leaves a file as it was.
mkdir -p "$readonly_dir"
if ! mountpoint -q "$readonly_dir" && mount -t tmpfs -o size=1m tmpfs "$readonly_dir" 2>/dev/null; then
  mounted=1
  printf '[SENSORS LOCATION]\r\nTire1=3\r\n' >"$readonly_dir/Ventiq.ini"
  mount -o remount,ro "$readonly_dir" 2>/dev/null
fi
# Root writes through permissions: only a read-only mount makes a folder unwritable.
if ( : >"$readonly_dir/.probe" ) 2>/dev/null; then
  rm -f "$readonly_dir/.probe"
  echo "note: no read-only folder could be mounted; the unwritable-folder tests use their fallback" >&2
else
  export VENTIQ_READONLY_DIR="$readonly_dir"
fi

"$@"
