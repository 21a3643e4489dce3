#!/bin/bash
# Prepares what the Windows tests run in and runs a command inside it:
# one Xvfb display, one Wine prefix under the build tree (made once, kept),
# a warm persistent wineserver, and a read-only folder for the tests of
# unwritable settings folders. Everything started here is stopped on exit.
# Usage: tools/wine-session.sh COMMAND [ARG...]
# VENTIQ_WINEPREFIX names another prefix (the demo has its own);
# VENTIQ_KEEP_DISPLAY=1 uses the display in DISPLAY instead of an Xvfb.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
mkdir -p "$build"

export WINEPREFIX="${VENTIQ_WINEPREFIX:-$build/wineprefix}"
. "$root/cmake/wine-env.sh"
readonly_dir="$build/readonly"
# A prefix counts as made only with this mark, written when every step succeeded.
ready_mark="$WINEPREFIX/.ventiq-ready"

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

die() {
  echo "wine-session: $*" >&2
  exit 1
}

# A wineserver that started without a display breaks every later window.
wineserver -k >/dev/null 2>&1
wineserver -w >/dev/null 2>&1

if [ "${VENTIQ_KEEP_DISPLAY:-}" = 1 ] && [ -n "${DISPLAY:-}" ]; then
  echo "Using the display $DISPLAY"
else
  # Several sessions may start at once (one per work tree): a display that
  # another Xvfb took in the meantime makes this one try the next.
  display=99
  for _ in $(seq 20); do
    while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$display" ] && kill -0 "$xvfb_pid" 2>/dev/null && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$display" ] && break
    xvfb_pid=
    display=$((display + 1))
  done
  [ -n "$xvfb_pid" ] || die "Xvfb did not start"
  export DISPLAY=":$display"
fi

# The 64-bit loader runs on every machine that builds this project; the 32-bit
# one only where the kernel runs 32-bit programs.
win32_refusal=$(wine_loader_refusal "$WINE_LOADER32") || win32_refusal=
export VENTIQ_WIN32_NOT_RUN="$win32_refusal"

prepare_prefix() {
  local log="$WINEPREFIX-setup.log"
  mkdir -p "$(dirname "$WINEPREFIX")"
  echo "Preparing the Wine prefix $WINEPREFIX (once, about 20 s; log: $log)"
  # Whatever an earlier, failed preparation left is not to be trusted.
  rm -rf "$WINEPREFIX"
  : >"$log"
  WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE_LOADER64" wineboot --init >>"$log" 2>&1 ||
    die "wineboot failed; see $log"
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] ||
    die "wineboot left no usable prefix; see $log"
  if [ -z "$win32_refusal" ] && [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
    die "wineboot set up no 32-bit system folder, although 32-bit programs run here; see $log"
  fi
  # Without a window manager, destroying a shown window waits two seconds.
  "$WINE_LOADER64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$log" 2>&1 ||
    die "could not set the X11 driver's Managed value; see $log"
  wineserver -w
  grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" || die "the Managed value did not reach user.reg; see $log"
  touch "$ready_mark"
}
[ -f "$ready_mark" ] || prepare_prefix

# A persistent, warm server keeps each test program's start near 20 ms; it is
# started here because starting it from inside a ctest test can hang that test.
# The desktop process starts with the first window a program makes and stays;
# started from a test, it would hold that test's output pipe open.
wineserver -p </dev/null >/dev/null 2>&1

# Other prefixes may have desktops of their own: look for the one whose
# environment names this prefix.
own_process_runs() {
  local pid
  for pid in $(pgrep -f "$1"); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
# Waits up to SECONDS for the desktop to run for two seconds on end; with
# "start", starts it first and again every 15 s while it does not run (a start
# can end at once, racing the server).
wait_for_desktop() {
  local limit=$1 start=${2:-} since=$SECONDS running_since=
  while [ $((SECONDS - since)) -lt "$limit" ]; do
    if own_process_runs 'explorer.exe /desktop'; then
      running_since=${running_since:-$SECONDS}
      [ $((SECONDS - running_since)) -ge 2 ] && return 0
    else
      running_since=
      if [ -n "$start" ] && [ $(((SECONDS - since) % 15)) -eq 0 ]; then
        "$WINE_LOADER64" explorer.exe /desktop </dev/null >/dev/null 2>&1 &
        sleep 1
      fi
    fi
    sleep 0.2
  done
  return 1
}

# Wine closes a desktop a second after the last program that used it ends,
# and a program that starts in that second joins the closing desktop and gets
# no other; a desktop that no program has used yet stays. So the desktop
# starts first, then a program that waits for ever on a pipe that nobody
# writes joins it and keeps it for the session, and only then the warm-up.
# (The shell's end closes the pipe, and wineserver -k ends the program.)
# A loaded or emulated machine takes a while for each.
# A start can still lose the race on a loaded machine (seen once in 10 on a
# fresh prefix): then the desktop and its holder are started again.
hold_fifo=$(mktemp -u "${TMPDIR:-/tmp}/ventiq-desktop.XXXXXX")
mkfifo "$hold_fifo" || die "could not make a pipe for the desktop's holder"
exec {hold_fd}<>"$hold_fifo"
rm -f "$hold_fifo"
holder_pid=
desktop_kept=
for attempt in 1 2 3 4; do
  wait_for_desktop 300 start || die "the Wine desktop process of $WINEPREFIX did not start"
  "$WINE_LOADER64" cmd /c pause <&"$hold_fd" >/dev/null 2>&1 &
  holder_pid=$!
  # The warm-up must not end before the holder has joined the desktop.
  for _ in $(seq 300); do own_process_runs 'cmd.exe /c pause' && break; sleep 0.2; done
  sleep 1
  [ -z "$win32_refusal" ] && "$WINE_LOADER32" cmd /c exit </dev/null >/dev/null 2>&1
  "$WINE_LOADER64" cmd /c exit </dev/null >/dev/null 2>&1
  # The desktop closes a second after its last user: it must outlive that.
  sleep 2
  if wait_for_desktop 30 && kill -0 "$holder_pid" 2>/dev/null; then
    desktop_kept=1
    break
  fi
  echo "wine-session: the Wine desktop ended after the warm-up (attempt $attempt of 4); starting it again" >&2
  kill "$holder_pid" >/dev/null 2>&1
  wait "$holder_pid" 2>/dev/null
done
if [ -z "$desktop_kept" ]; then
  pgrep -af 'wine|\.exe' >&2
  die "the Wine desktop process of $WINEPREFIX ended after the warm-up, 4 times"
fi

# It holds one settings file, to show that a failed write leaves a file as it was,
# and a copy of each preset's Ventiq Config with a settings file beside it, to
# show that a save the program cannot make is reported and loses nothing.
mkdir -p "$readonly_dir"
if ! mountpoint -q "$readonly_dir" && mount -t tmpfs -o size=16m tmpfs "$readonly_dir" 2>/dev/null; then
  mounted=1
  printf '[SENSORS LOCATION]\r\nTire1=3\r\n' >"$readonly_dir/Ventiq.ini"
  for preset in win32 win64; do
    config_exe="$build/$preset/config/win/VentiqConfig.exe"
    [ -f "$config_exe" ] || continue
    mkdir -p "$readonly_dir/$preset"
    cp "$config_exe" "$readonly_dir/$preset/"
    printf '[SENSORS LOCATION]\r\nTire1=3\r\n[MIN PRESSURE MESSAGE]\r\nTire1=Front left tire is low\r\n' \
      >"$readonly_dir/$preset/Ventiq.ini"
  done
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
