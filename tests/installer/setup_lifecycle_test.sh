#!/bin/bash
# One setup's life in a Wine prefix of its own: a silent install, an upgrade
# over an edited settings file, a setup refused while the plug-in is held, a
# silent uninstall that keeps the settings, a reinstall and an uninstall that
# removes them.
# Usage: setup_lifecycle_test.sh release|amd64-test OLDER-SETUP OLDER-VERSION NEWER-SETUP NEWER-VERSION
#                                TEST-HOST-DLL RECORD-ARGUMENTS-EXE HOLD-FILE-EXE WORK-FOLDER
#   release     the shipped 32-bit setup: both registry views are checked
#   amd64-test  its 64-bit test build, for machines that run 64-bit programs
#               only: the 64-bit view is checked (that build leaves the 32-bit
#               view alone)
# Exits 77 (skipped) where the setup cannot run, or, for the test build, where
# the release setup's own test runs instead.
set -u
kind=$1 older_setup=$2 older_version=$3 newer_setup=$4 newer_version=$5 host_dll=$6 recorder=$7 holder_exe=$8 work=$9
here=$(cd "$(dirname "$0")" && pwd)
# A host path as Wine shows it, on drive Z:.
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }

export WINEPREFIX="$work/prefix"
. "$here/../../cmake/wine-env.sh"
# No menu files for the Start-menu entry in the host's home folder; the
# prefix's own icacls.exe rather than Wine's built-in one (see below).
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d;icacls.exe=n"
wine64=$WINE_LOADER64

case $kind in
  release)
    if reason=$(wine_loader_refusal "$WINE_LOADER32"); then
      echo "not run: $reason, and the release setup is a 32-bit program"
      exit 77
    fi
    setup_loader=$WINE_LOADER32 views="32 64" ;;
  amd64-test)
    if ! wine_loader_refusal "$WINE_LOADER32" >/dev/null; then
      echo "not run: this machine runs 32-bit programs, so the release setup's own test runs instead"
      exit 77
    fi
    setup_loader=$WINE_LOADER64 views="64" ;;
  *) echo "unknown kind $kind" >&2; exit 2 ;;
esac

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

rm -rf "$work"
mkdir -p "$work"
log="$work/wine.log"
# Wine's helper processes outlive the programs that start them and would keep
# a pipe open: every Wine command writes into files only.
run_wine() {
  local output="$work/output" status
  "$@" >"$output" 2>>"$log" </dev/null
  status=$?
  tr -d '\r' <"$output"
  return $status
}
# Reads a value (NAME, or the default value when NAME is empty) in one view.
reg_value() {
  local key=$1 name=$2 view=$3 selector
  if [ -n "$name" ]; then selector=(/v "$name"); else selector=(/ve); fi
  run_wine "$wine64" reg query "$key" "${selector[@]}" "/reg:$view" |
    sed -nE 's/^ +.+ {4}REG_[A-Z_]+ {4}(.*)$/\1/p' | head -n 1
}
key_exists() { run_wine "$wine64" reg query "$1" "/reg:$2" >/dev/null; }
wait_for_prefix() { wineserver -w; }
cleanup() {
  wineserver -k >/dev/null 2>&1
  [ "$failures" = 0 ] && rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

echo "Preparing a fresh Wine prefix in $WINEPREFIX"
run_wine "$wine64" wineboot --init >/dev/null || { echo "FAILED: wineboot"; exit 1; }
wait_for_prefix
# The front end's automation object, which the plug-in needs to start.
run_wine "$wine64" regsvr32 /s "$(windows_path "$host_dll")" >/dev/null || { echo "FAILED: registering $host_dll"; exit 1; }
wait_for_prefix

# Wine's icacls changes no rights and says nothing: a recorder takes its place
# (in both system folders, for both kinds of setup) and keeps the command lines.
icacls_args=()
for system in system32 syswow64; do
  if [ -d "$WINEPREFIX/drive_c/windows/$system" ]; then
    cp "$recorder" "$WINEPREFIX/drive_c/windows/$system/icacls.exe"
    icacls_args+=("$WINEPREFIX/drive_c/windows/$system/icacls.exe.args")
  fi
done
# The command lines that the setups gave icacls since the last call.
icacls_calls() {
  cat "${icacls_args[@]}" 2>/dev/null | tr -d '\r'
  rm -f "${icacls_args[@]}"
}
check_settings_rights() {
  local calls expected="\"$windows_folder\\Ventiq.ini\" /grant *S-1-5-32-545:(M)"
  calls=$(icacls_calls)
  # The program's own name as its first word, then the arguments.
  if [ "$(sed -E 's/^("[^"]*"|[^ ]*) //' <<<"$calls")" = "$expected" ]; then
    ok "the users were given modify rights on Ventiq.ini alone"
  else
    fail "icacls was called [$calls], expected once with [$expected]"
  fi
}

# The first install goes into a folder of the user's choice, and the upgrades
# must find it there. (NSIS takes /D= unquoted, so the folder has no blank.)
folder="$WINEPREFIX/drive_c/CarPC/Ventiq"
windows_folder='C:\CarPC\Ventiq'
default_folders=("$WINEPREFIX/drive_c/Program Files (x86)/Ventiq" "$WINEPREFIX/drive_c/Program Files/Ventiq")
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Ventiq Config.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ventiq'
declare -A dll_of_view=([32]=Ventiq.dll [64]=Ventiq64.dll)

run_setup() {
  run_wine "$setup_loader" "$@" >/dev/null
  local status=$?
  # The uninstaller goes on from a copy of itself after its first process returned.
  wait_for_prefix
  return $status
}
# Every file of the folder with its checksum and its inode's change time, to
# show that nothing changed: a file written again with the same bytes and the
# same file time still has a new change time.
folder_state() { (cd "$folder" 2>/dev/null && sha256sum -- * && find . -type f -printf '%f %C@\n') | sort; }

# The plug-in's class key of one view, through the programmatic identifier.
class_id= library_id=
check_registered() {
  local view server
  class_id=$(reg_value 'HKCR\Ventiq.DWExtension\CLSID' "" 64)
  [ -n "$class_id" ] || { fail "Ventiq.DWExtension has no class identifier"; return; }
  library_id=$(reg_value "HKCR\\CLSID\\$class_id\\TypeLib" "" 64)
  key_exists "HKCR\\TypeLib\\$library_id" 64 || fail "the type library [$library_id] is not registered"
  for view in $views; do
    server=$(reg_value "HKCR\\CLSID\\$class_id\\InprocServer32" "" "$view")
    if [ "$server" = "$windows_folder\\${dll_of_view[$view]}" ]; then
      ok "the $view-bit view's server is $server"
    else
      fail "the $view-bit view's server is [$server], expected [$windows_folder\\${dll_of_view[$view]}]"
    fi
  done
}

check_label() {
  local expected=$1 answer
  answer=$(run_wine "$wine64" cscript.exe //nologo "$(windows_path "$here/installed_plugin.vbs")" "$expected")
  if grep -q '^the installed plug-in answered' <<<"$answer"; then ok "$answer"; else fail "late-binding client: $answer"; fi
}

check_uninstall_entry() {
  local version=$1 name expected got
  declare -A entry=(
    [DisplayName]=Ventiq [DisplayVersion]=$version [Publisher]=Quillon [InstallLocation]=$windows_folder
    [UninstallString]="\"$windows_folder\\Uninstall.exe\"" [QuietUninstallString]="\"$windows_folder\\Uninstall.exe\" /S")
  for name in DisplayName DisplayVersion Publisher InstallLocation UninstallString QuietUninstallString; do
    got=$(reg_value "$uninstall_key" "$name" 32)
    expected=${entry[$name]}
    [ "$got" = "$expected" ] || fail "Add/Remove Programs $name is [$got], expected [$expected]"
  done
  got=$(reg_value "$uninstall_key" EstimatedSize 32)
  # The files take some megabytes: the size is in kilobytes.
  if [[ $got =~ ^0x[0-9a-f]+$ ]] && [ $((got)) -gt 1000 ]; then
    ok "Add/Remove Programs entry of version $version, $((got)) KB"
  else
    fail "Add/Remove Programs EstimatedSize is [$got]"
  fi
}

check_installed_files() {
  local names expected="LICENSE.txt README.txt Uninstall.exe Ventiq.dll Ventiq.ini Ventiq64.dll VentiqConfig.exe "
  names=$(cd "$folder" 2>/dev/null && ls -1 | tr '\n' ' ')
  [ "$names" = "$expected" ] && ok "the folder holds $names" || fail "the folder holds [$names], expected [$expected]"
  [ -f "$shortcut" ] && ok "Start-menu entry" || fail "no Start-menu entry $shortcut"
}

# 1. A silent install of the older version into the fresh prefix.
run_setup "$older_setup" /S "/D=$windows_folder" || fail "the older setup exited $?"
check_installed_files
check_uninstall_entry "$older_version"
check_registered
head -n 2 "$folder/Ventiq.ini" | tr -d '\r' | grep -qx 'Tire1=1' &&
  grep -q $'^\\[MIN PRESSURE ALERT\\]\r$' "$folder/Ventiq.ini" &&
  ok "Ventiq.ini written with Ventiq Config's defaults" || fail "Ventiq.ini: $(head -c 200 "$folder/Ventiq.ini")"
check_settings_rights
check_label "--- KPa"

# 2. The user saves other settings; the upgrade keeps them byte for byte.
sed -i 's/^Pressure=0\r$/Pressure=1\r/; s/^Tire1=\r$/Tire1=Front left tire is low\r/' "$folder/Ventiq.ini"
grep -q $'^Pressure=1\r$' "$folder/Ventiq.ini" || fail "could not edit Ventiq.ini"
cp "$folder/Ventiq.ini" "$work/edited.ini"
run_setup "$newer_setup" /S || fail "the upgrade exited $?"
for other in "${default_folders[@]}"; do
  [ -e "$other" ] && fail "the upgrade installed into $other instead of the previous install's folder"
done
cmp -s "$work/edited.ini" "$folder/Ventiq.ini" && ok "the upgrade kept the edited Ventiq.ini" ||
  fail "the upgrade changed Ventiq.ini"
check_installed_files
check_uninstall_entry "$newer_version"
check_registered
check_settings_rights
check_label "--- Bar"

# 3. Ventiq64.dll is held as a front end that has it loaded holds it on
#    Windows (Wine's loader takes no such lock): a setup, here the older one,
#    says so and changes nothing.
ready="$work/holding" stop="$work/stop"
"$wine64" "$holder_exe" "$(windows_path "$folder/Ventiq64.dll")" "$(windows_path "$ready")" "$(windows_path "$stop")" \
  >>"$log" 2>&1 </dev/null &
holder=$!
for _ in $(seq 600); do [ -f "$ready" ] && break; kill -0 "$holder" 2>/dev/null || break; sleep 0.1; done
if [ -f "$ready" ]; then
  before=$(folder_state)
  run_wine "$setup_loader" "$older_setup" /S >/dev/null
  status=$?
  after=$(folder_state)
  [ "$status" != 0 ] && ok "the setup refused while Ventiq64.dll was held (exit code $status)" ||
    fail "the setup went on while Ventiq64.dll was held"
  [ "$before" = "$after" ] && ok "the folder is unchanged" || fail "the folder changed: $(diff <(echo "$before") <(echo "$after"))"
  [ "$(reg_value "$uninstall_key" DisplayVersion 32)" = "$newer_version" ] || fail "the refused setup changed the entry"
else
  fail "the holder could not open Ventiq64.dll"
fi
touch "$stop"
wait "$holder"
wait_for_prefix

# 4. A silent uninstall keeps the settings and nothing else.
run_setup "$folder/Uninstall.exe" /S || fail "the uninstaller exited $?"
names=$(cd "$folder" 2>/dev/null && ls -1 | tr '\n' ' ')
[ "$names" = "Ventiq.ini " ] && ok "only Ventiq.ini is left" || fail "left in the folder: [$names]"
cmp -s "$work/edited.ini" "$folder/Ventiq.ini" || fail "the uninstaller changed Ventiq.ini"
[ -f "$shortcut" ] && fail "the Start-menu entry is still there"
key_exists "$uninstall_key" 32 && fail "the Add/Remove Programs entry is still there"
key_exists 'HKCR\Ventiq.DWExtension' 64 && fail "Ventiq.DWExtension still resolves"
# (Without an identifier from the install there is nothing to look up.)
[ -n "$class_id" ] && for view in 32 64; do
  key_exists "HKCR\\CLSID\\$class_id" "$view" && fail "the class is still registered in the $view-bit view"
  key_exists "HKCR\\TypeLib\\$library_id" "$view" && fail "the type library is still registered in the $view-bit view"
done

# 5. A reinstall finds the kept settings; an uninstall with /RemoveSettings
#    removes them and the folder.
run_setup "$newer_setup" /S "/D=$windows_folder" || fail "the reinstall exited $?"
cmp -s "$work/edited.ini" "$folder/Ventiq.ini" && ok "the reinstall kept Ventiq.ini" || fail "the reinstall changed Ventiq.ini"
check_label "--- Bar"
run_setup "$folder/Uninstall.exe" /S /RemoveSettings || fail "the uninstaller with /RemoveSettings exited $?"
[ -e "$folder" ] && fail "the folder is still there: $(ls -A "$folder")" || ok "the folder is gone"
key_exists "$uninstall_key" 32 && fail "the Add/Remove Programs entry is still there"

if [ "$failures" = 0 ]; then
  echo "the setup installed, upgraded, refused and uninstalled as expected"
  exit 0
fi
echo "$failures failures; Wine's messages are in $log"
exit 1
