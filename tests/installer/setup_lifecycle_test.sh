#!/bin/bash
# One setup's life in a Wine prefix of its own: setups refused for a folder
# with other files in it and for rights that could not be set, a silent
# install, an upgrade over an edited settings file, a setup and an uninstall
# refused while the plug-in is held, a silent uninstall that keeps the
# settings, a reinstall that finds them, a setup that waits for another, an
# uninstall that removes the settings with a setup started right after it,
# and a last one whose regsvr32 fails.
# Usage: setup_lifecycle_test.sh release|amd64-test OLDER-SETUP OLDER-VERSION NEWER-SETUP NEWER-VERSION
#                                TEST-HOST-DLL RECORD-ARGUMENTS-EXE HOLD-FILE-EXE HOLD-LOCK-EXE WORK-FOLDER
#   release     the shipped 32-bit setup: both registry views are checked
#   amd64-test  its 64-bit test build, for machines that run 64-bit programs
#               only: the 64-bit view is checked (that build leaves the 32-bit
#               view alone)
# Exits 77 (skipped) where the setup cannot run, or, for the test build, where
# the release setup's own test runs instead.
set -u
kind=$1 older_setup=$2 older_version=$3 newer_setup=$4 newer_version=$5 host_dll=$6 recorder=$7 holder_exe=$8
lock_holder_exe=$9 work=${10}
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
layered=
cleanup() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  if [ -n "$layered" ]; then
    umount "$WINEPREFIX" >/dev/null 2>&1
    umount "$work/layer" >/dev/null 2>&1
  fi
  [ "$failures" = 0 ] && rm -rf "$WINEPREFIX" "$work/layer"
}
trap cleanup EXIT

# In the emulated machine a 32-bit wineboot takes minutes; there the session
# names a prefix that the same wineboot made and nothing has used since
# (VENTIQ_FRESH_PREFIX), and this test's prefix is a layer in memory over it:
# the same fresh prefix, of its own, with the original left as it was.
lay_over_fresh_prefix() {
  local fresh=${VENTIQ_FRESH_PREFIX:-}
  [ -n "$fresh" ] && [ -f "$fresh/.ventiq-ready" ] || return 1
  mkdir -p "$work/layer" "$WINEPREFIX" || return 1
  mount -t tmpfs -o mode=755 lifecycle "$work/layer" || return 1
  mkdir "$work/layer/upper" "$work/layer/work"
  if ! mount -t overlay -o "lowerdir=$fresh,upperdir=$work/layer/upper,workdir=$work/layer/work" \
    lifecycle-prefix "$WINEPREFIX"; then
    umount "$work/layer"
    return 1
  fi
  layered=1
}
if lay_over_fresh_prefix; then
  echo "A fresh Wine prefix in $WINEPREFIX, laid over $VENTIQ_FRESH_PREFIX"
else
  echo "Preparing a fresh Wine prefix in $WINEPREFIX"
  run_wine "$wine64" wineboot --init >/dev/null || { echo "FAILED: wineboot"; exit 1; }
  wait_for_prefix
fi
# The front end's automation object, which the plug-in needs to start.
run_wine "$wine64" regsvr32 /s "$(windows_path "$host_dll")" >/dev/null || { echo "FAILED: registering $host_dll"; exit 1; }
wait_for_prefix

# Wine's icacls changes no rights and says nothing: a recorder takes its place
# (in both system folders, for both kinds of setup) and keeps the command lines.
icacls_args=() icacls_exit_codes=()
for system in system32 syswow64; do
  if [ -d "$WINEPREFIX/drive_c/windows/$system" ]; then
    cp "$recorder" "$WINEPREFIX/drive_c/windows/$system/icacls.exe"
    icacls_args+=("$WINEPREFIX/drive_c/windows/$system/icacls.exe.args")
    icacls_exit_codes+=("$WINEPREFIX/drive_c/windows/$system/icacls.exe.exitcode")
  fi
done
# The arguments that the setups gave icacls since the last call, one call a
# line, without the program's own name (the first word).
icacls_calls() {
  cat "${icacls_args[@]}" 2>/dev/null | tr -d '\r' | sed -E 's/^("[^"]*"|[^ ]*) //'
  rm -f "${icacls_args[@]}"
}
# The rights asked for: first the folder's own, before any program file goes
# in (administrators and the system full control, the users read and run,
# nothing inherited), then the users' modify right on Ventiq.ini alone.
folder_rights() {
  echo "\"$1\" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX"
}
settings_rights() { echo "\"$1\\Ventiq.ini\" /grant *S-1-5-32-545:(M)"; }
check_rights() {
  local calls expected
  expected="$(folder_rights "$windows_folder")"$'\n'"$(settings_rights "$windows_folder")"
  calls=$(icacls_calls)
  if [ "$calls" = "$expected" ]; then
    ok "the folder's rights were set, then the users were given modify rights on Ventiq.ini alone"
  else
    fail "icacls was called with"$'\n'"[$calls]"$'\n'"expected"$'\n'"[$expected]"
  fi
}

# The first install goes into a folder of the user's choice, and the upgrades
# must find it there. (NSIS takes /D= unquoted, so the folder has no blank.)
folder="$WINEPREFIX/drive_c/CarPC/Ventiq"
windows_folder='C:\CarPC\Ventiq'
default_folders=("$WINEPREFIX/drive_c/Program Files (x86)/Ventiq" "$WINEPREFIX/drive_c/Program Files/Ventiq")
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Ventiq Config.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ventiq'
# The setup's own key, in the 32-bit view: the folder where the last install's settings are.
setup_key='HKLM\Software\Ventiq'
program_files="LICENSE.txt README.txt Uninstall.dat Uninstall.exe Ventiq.dll Ventiq64.dll VentiqConfig.exe"
declare -A dll_of_view=([32]=Ventiq.dll [64]=Ventiq64.dll)

run_setup() {
  run_wine "$setup_loader" "$@" >/dev/null
  local status=$?
  wait_for_prefix
  return $status
}
# Uninstall.exe as a deployment tool runs it: its exit code, and what it left
# the moment it returned, before the prefix's processes have ended.
run_uninstall() {
  run_wine "$setup_loader" "$folder/Uninstall.exe" "$@" >/dev/null
  local status=$?
  left_at_return=$(cd "$folder" 2>/dev/null && ls -1 | tr '\n' ' ')
  return $status
}
files_in() { (cd "$1" 2>/dev/null && ls -1 | tr '\n' ' '); }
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
  local names expected="LICENSE.txt README.txt Uninstall.dat Uninstall.exe Ventiq.dll Ventiq.ini Ventiq64.dll VentiqConfig.exe "
  names=$(files_in "$folder")
  [ "$names" = "$expected" ] && ok "the folder holds $names" || fail "the folder holds [$names], expected [$expected]"
  [ -f "$shortcut" ] && ok "Start-menu entry" || fail "no Start-menu entry $shortcut"
}
check_kept_folder() {
  local got
  got=$(reg_value "$setup_key" InstallLocation 32)
  [ "$got" = "$windows_folder" ] && ok "the setup's key names $got" ||
    fail "the setup's key names [$got], expected [$windows_folder]"
}

# 1. Setups that stop before they change anything: a folder that holds other
#    files is not taken, and rights that cannot be set stop the setup before
#    the first program file goes in.
other="$WINEPREFIX/drive_c/CarPC/Other"
mkdir -p "$other"
echo "the user's own" >"$other/notes.txt"
run_setup "$older_setup" /S '/D=C:\CarPC\Other'
status=$?
[ "$status" = 6 ] && ok "a folder with other files in it was refused (exit code 6)" ||
  fail "the setup into a folder with other files in it exited $status, expected 6"
[ "$(files_in "$other")" = "notes.txt " ] || fail "the refused setup changed the folder: [$(files_in "$other")]"
[ -z "$(icacls_calls)" ] || fail "the refused setup asked icacls for rights"
rm -rf "$WINEPREFIX/drive_c/CarPC"

echo 1332 >"${icacls_exit_codes[0]}"
[ -n "${icacls_exit_codes[1]:-}" ] && echo 1332 >"${icacls_exit_codes[1]}"
run_setup "$older_setup" /S "/D=$windows_folder"
status=$?
rm -f "${icacls_exit_codes[@]}"
[ "$status" = 5 ] && ok "icacls failing stopped the setup (exit code 5)" ||
  fail "the setup exited $status while icacls failed, expected 5"
[ "$(icacls_calls)" = "$(folder_rights "$windows_folder")" ] || fail "icacls was not asked for the folder's rights alone"
[ -z "$(files_in "$folder")" ] && ok "no program file went in" || fail "the folder holds [$(files_in "$folder")]"
key_exists "$uninstall_key" 32 && fail "the stopped setup wrote the Add/Remove Programs entry"

# 2. A silent install of the older version into the fresh prefix.
run_setup "$older_setup" /S "/D=$windows_folder" || fail "the older setup exited $?"
check_installed_files
check_uninstall_entry "$older_version"
check_registered
check_kept_folder
head -n 2 "$folder/Ventiq.ini" | tr -d '\r' | grep -qx 'Tire1=1' &&
  grep -q $'^\\[MIN PRESSURE ALERT\\]\r$' "$folder/Ventiq.ini" &&
  ok "Ventiq.ini written with Ventiq Config's defaults" || fail "Ventiq.ini: $(head -c 200 "$folder/Ventiq.ini")"
check_rights
check_label "--- KPa"

# 3. The user saves other settings; the upgrade keeps them byte for byte.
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
check_rights
check_label "--- Bar"

# 4. Ventiq64.dll is held as a front end that has it loaded holds it on
#    Windows (Wine's loader takes no such lock): a setup, here the older one,
#    and the uninstaller say so and change nothing.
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
  run_uninstall /S
  status=$?
  after=$(folder_state)
  [ "$status" = 3 ] && ok "Uninstall.exe /S returned 3 while Ventiq64.dll was held" ||
    fail "Uninstall.exe /S returned $status while Ventiq64.dll was held, expected 3"
  [ "$before" = "$after" ] && ok "the folder is unchanged" ||
    fail "the refused uninstall changed the folder: $(diff <(echo "$before") <(echo "$after"))"
  key_exists "$uninstall_key" 32 || fail "the refused uninstall removed the Add/Remove Programs entry"
else
  fail "the holder could not open Ventiq64.dll"
fi
touch "$stop"
wait "$holder"
wait_for_prefix

# 5. A silent uninstall keeps the settings and nothing else. Uninstall.exe
#    returns once the uninstall is done: the program files are gone by then
#    (Uninstall.exe itself goes a moment later, once it has ended).
run_uninstall /S || fail "Uninstall.exe /S exited $?"
for name in $program_files; do
  [ "$name" != Uninstall.exe ] && [[ " $left_at_return" == *" $name "* ]] &&
    fail "$name was still there when Uninstall.exe returned"
done
wait_for_prefix
names=$(files_in "$folder")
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

check_kept_folder

# 6. A reinstall without /D= finds the kept settings in their folder.
run_setup "$newer_setup" /S || fail "the reinstall exited $?"
for other in "${default_folders[@]}"; do
  [ -e "$other" ] && fail "the reinstall installed into $other instead of the kept settings' folder"
done
cmp -s "$work/edited.ini" "$folder/Ventiq.ini" && ok "the reinstall kept Ventiq.ini" || fail "the reinstall changed Ventiq.ini"
check_installed_files
check_uninstall_entry "$newer_version"
check_rights
check_label "--- Bar"

# 7. A setup waits while another setup or the uninstaller runs (here a program
#    that holds their lock), and then does its work.
ready="$work/locked" stop="$work/unlock"
"$wine64" "$lock_holder_exe" 'Global\Ventiq.Setup' "$(windows_path "$ready")" "$(windows_path "$stop")" \
  >>"$log" 2>&1 </dev/null &
lock_holder=$!
for _ in $(seq 600); do [ -f "$ready" ] && break; kill -0 "$lock_holder" 2>/dev/null || break; sleep 0.1; done
if [ -f "$ready" ]; then
  before=$(folder_state)
  "$setup_loader" "$newer_setup" /S >>"$log" 2>&1 </dev/null &
  waiting_setup=$!
  sleep 5
  kill -0 "$waiting_setup" 2>/dev/null && [ -z "$(icacls_calls)" ] && [ "$before" = "$(folder_state)" ] &&
    ok "the setup waits while the lock is held" || fail "the setup went on while the lock was held"
  touch "$stop"
  wait "$waiting_setup"
  status=$?
  [ "$status" = 0 ] && ok "the setup went on once the lock was let go" || fail "the waiting setup exited $status"
else
  fail "the lock holder could not take the lock"
fi
touch "$stop"
wait "$lock_holder"
wait_for_prefix
icacls_calls >/dev/null

# 8. An uninstall with /RemoveSettings, and a setup started the moment it
#    returns: the setup waits for the uninstaller's last step, so the
#    uninstaller cannot take a file of the new install or its folder.
run_uninstall /S /RemoveSettings || fail "Uninstall.exe /S /RemoveSettings exited $?"
run_setup "$newer_setup" /S "/D=$windows_folder" || fail "the setup right after the uninstall exited $?"
check_installed_files
cmp -s "$work/edited.ini" "$folder/Ventiq.ini" && fail "the settings that the uninstall removed came back"
check_rights

# 9. The last uninstall removes the settings, the folder and the setup's key,
#    also when regsvr32 cannot unregister the plug-in (a recorder that fails
#    takes its place): it goes on, and Uninstall.exe ends with exit code 4.
for system in system32 syswow64; do
  if [ -d "$WINEPREFIX/drive_c/windows/$system" ]; then
    cp "$recorder" "$WINEPREFIX/drive_c/windows/$system/regsvr32.exe"
    echo 5 >"$WINEPREFIX/drive_c/windows/$system/regsvr32.exe.exitcode"
  fi
done
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;regsvr32.exe=n" run_uninstall /S /RemoveSettings
status=$?
[ "$status" = 4 ] && ok "Uninstall.exe returned 4 when regsvr32 could not unregister" ||
  fail "Uninstall.exe returned $status when regsvr32 could not unregister, expected 4"
wait_for_prefix
[ -e "$folder" ] && fail "the folder is still there: $(ls -A "$folder")" || ok "the folder is gone"
key_exists "$uninstall_key" 32 && fail "the Add/Remove Programs entry is still there"
key_exists "$setup_key" 32 && fail "the setup's key is still there" || ok "the setup's key is gone"

if [ "$failures" = 0 ]; then
  echo "the setup installed, upgraded, refused and uninstalled as expected"
  exit 0
fi
echo "$failures failures; Wine's messages are in $log"
exit 1
