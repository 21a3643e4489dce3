#!/bin/bash
# make demo: the shipped Ventiq.dll inside the substitute front end, fed by the
# receiver emulator, for about a minute: all tires fine, then the front left
# tire loses air and is pumped up, then the receiver is unplugged and plugged
# back (tests/receiver_emulator/scenarios/demo.txt). One line per poll cycle;
# screenshots after every cycle, the front end's log and the receiver's log go
# into a folder named at the end. With a display (DISPLAY set) the window
# shows there; without one, on an Xvfb of its own.
# Runs in a Wine prefix of its own, build/demo/wineprefix.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${VENTIQ_DEMO_PRESET:-}" ]; then
  . "$root/cmake/wine-env.sh"
  # The shipped binaries are the 32-bit ones, where this machine can run them.
  if wine_loader_refusal "$WINE_LOADER32" >/dev/null; then
    preset=win64
    echo "This machine runs 64-bit programs only: the demo uses the win64 build."
  else
    preset=win32
  fi
  echo "Building what is missing of the $preset preset..."
  mkdir -p "$root/build"
  make -C "$root" --no-print-directory "$preset" >"$root/build/demo-build.log" 2>&1 ||
    { cat "$root/build/demo-build.log"; exit 1; }
  export VENTIQ_DEMO_PRESET=$preset
  export VENTIQ_WINEPREFIX="$root/build/demo/wineprefix"
  [ -n "${DISPLAY:-}" ] && export VENTIQ_KEEP_DISPLAY=1
  exec "$root/tools/wine-session.sh" "$0" "$@"
fi

. "$root/cmake/wine-env.sh"
preset=$VENTIQ_DEMO_PRESET
bin="$root/build/$preset"
if [ "$preset" = win32 ]; then loader=$WINE_LOADER32; else loader=$WINE_LOADER64; fi
# A host path as Wine shows it: the host's root is drive Z:.
winpath() { local path=$1; echo "Z:${path//\//\\}"; }

out="$root/build/demo/run-$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out/app" "$out/screenshots"
# The plug-in as the build ships it, which loads hid.dll and setupapi.dll from
# the system folder: there the receiver emulator's take their place.
cp "$bin/plugin/win/Ventiq.dll" "$bin/tests/frontend/FrontEnd.exe" "$out/app/"
"$root/tests/receiver_emulator/install-replacements.sh" "$loader" "$bin/tests/receiver_emulator/replacement/hid.dll" \
  "$bin/tests/receiver_emulator/replacement/setupapi.dll" >/dev/null || exit 1
cp "$root/tests/receiver_emulator/scenarios/demo.txt" "$out/scenario.txt"
# The settings a user would have saved with Ventiq Config: the voice messages.
printf '%s\r\n' '[MIN PRESSURE MESSAGE]' 'Tire1=Front left tire: pressure low' 'Tire2=Front right tire: pressure low' \
  'Tire3=Rear right tire: pressure low' 'Tire4=Rear left tire: pressure low' 'Tire5=Spare tire: pressure low' \
  '[MAX TEMPERATURE MESSAGE]' 'Tire1=Front left tire: too hot' 'Tire2=Front right tire: too hot' \
  'Tire3=Rear right tire: too hot' 'Tire4=Rear left tire: too hot' >"$out/app/Ventiq.ini"

"$loader" regsvr32 /s "$(winpath "$out/app/Ventiq.dll")" || { echo "regsvr32 could not register Ventiq.dll" >&2; exit 1; }
session="ventiq-demo-$$"
"$loader" "$bin/tests/receiver_emulator/ReceiverEmulator.exe" "$session" "$(winpath "$out/scenario.txt")" \
  "$(winpath "$out/receiver.log")" </dev/null &
emulator=$!

echo "Ventiq.dll ($preset) in the substitute front end; the plug-in polls every 10 s."
echo "Scenario: all fine; the front left tire loses air from 2 s (its LEAK announced before its ALERT), pumped up at 25 s;"
echo "the rear left sensor's battery at 8 % from 1 s (BATTERY-LOW would follow after ten minutes of it);"
echo "receiver unplugged at 35 s, plugged back at 45 s (seconds from the first poll)."
VENTIQ_RECEIVER_EMULATOR="$session" WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;hid,setupapi=n,b" \
  "$loader" "$out/app/FrontEnd.exe" /cycles 6 /screenshots "$(winpath "$out/screenshots")" \
  /log "$(winpath "$out/host.log")" </dev/null
status=$?

"$loader" "$bin/tests/receiver_emulator/ReceiverEmulator.exe" /send "$session" quit >/dev/null 2>&1
wait "$emulator"
"$loader" regsvr32 /s /u "$(winpath "$out/app/Ventiq.dll")"
for shot in "$out"/screenshots/*.bmp; do
  [ -e "$shot" ] || continue
  convert "$shot" "${shot%.bmp}.png" && rm -f "$shot"
done
echo
echo "Screenshots, the front end's log (host.log) and the receiver's log (receiver.log):"
echo "  $out"
exit $status
