#!/bin/bash
# Runs a command in an emulated x86-64 machine whose kernel runs 32-bit
# programs, for hosts whose kernel refuses them. The guest sees the host's
# files (writable in its memory only) and the project's folder itself
# writable; the command runs in the current folder with this environment,
# its output streams here, and its exit code is this script's.
#
# Usage: tools/vm/run-in-guest.sh [--wine] [--time-limit SECONDS] [--] COMMAND [ARG...]
#   --wine         run it in a Wine session in the guest: an Xvfb display
#                  (DISPLAY), a Wine prefix that runs 32- and 64-bit programs
#                  (WINEPREFIX, made once and kept in build/vm), a warm
#                  wineserver, as tools/wine-session.sh gives on the host
#   --time-limit   ends the guest after SECONDS (default 3600) and fails
# Exit code: the command's; 124 when the time limit ended the guest, 125
# when the guest could not run it (no kernel, ended without an exit code).
# One boot per call (about 5 s, plus 25 s for the first Wine process).
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tools/vm"
vm="$root/build/vm"

wine=
time_limit=3600
while [ $# -gt 0 ]; do
  case $1 in
    --wine) wine=1; shift ;;
    --time-limit) time_limit=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "run-in-guest: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: tools/vm/run-in-guest.sh [--wine] [--time-limit SECONDS] [--] COMMAND [ARG...]" >&2; exit 2; }

die() {
  echo "run-in-guest: $*" >&2
  exit 125
}

command -v qemu-system-x86_64 >/dev/null || die "no qemu-system-x86_64 (package qemu-system-x86; make deps installs it)"
kernel=$("$here/fetch-kernel.sh") || die "no kernel for the guest in $vm/kernel"
initramfs="$vm/initramfs.gz"
if [ ! -f "$initramfs" ] || [ "$here/init" -nt "$initramfs" ] || [ "$here/make-initramfs.sh" -nt "$initramfs" ] ||
   [ "$kernel" -nt "$initramfs" ]; then
  "$here/make-initramfs.sh" "$kernel" "$initramfs" || die "could not make the guest's initial file system"
fi

mkdir -p "$vm/runs"
# A runner that was killed outright left its folder: the runner named in it is gone.
for stale in "$vm"/runs/*/; do
  [ -f "$stale/runner" ] && ! kill -0 "$(cat "$stale/runner")" 2>/dev/null && rm -rf "$stale"
done
run_dir=$(mktemp -d "$vm/runs/XXXXXX")
run=$(basename "$run_dir")
printf '%s' "$root" >"$run_dir/project"
echo $$ >"$run_dir/runner"

# The command as the guest runs it: this environment, less what belongs to
# this host's session, in this folder.
{
  echo '#!/bin/bash'
  export -p | grep -vE '^declare -x (DISPLAY|XAUTHORITY|WAYLAND_DISPLAY|DBUS_SESSION_BUS_ADDRESS|XDG_RUNTIME_DIR|SSH_[A-Z_]*|SHLVL|PWD|OLDPWD|VENTIQ_WIN32_NOT_RUN|VENTIQ_READONLY_DIR)(=|$)'
  printf 'cd %q || exit 125\n' "$PWD"
  if [ -n "$wine" ]; then
    printf 'exec %q' "$here/guest-wine-session.sh"
  else
    printf 'exec'
  fi
  printf ' %q' "$@"
  echo
} >"$run_dir/command"

qemu_pid=
cleanup() {
  if [ -n "$qemu_pid" ]; then
    kill "$qemu_pid" 2>/dev/null
    wait "$qemu_pid" 2>/dev/null
  fi
  rm -rf "$run_dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

shares=()
share() { shares+=(-fsdev "local,id=$1,path=$2,security_model=none,multidevs=remap$3" -device "virtio-9p-pci,fsdev=$1,mount_tag=$1"); }
share host / ,readonly=on
share project "$root" ""
# smap=off: with it, QEMU 7.2's emulation crashes the guest kernel at the
# return to 64-bit Wine processes. The console is this script's output, and
# QEMU is killed with this script, however it ends.
setpriv --pdeathsig KILL -- qemu-system-x86_64 \
  -accel tcg,thread=multi -cpu max,smap=off -smp 2 -m "${VENTIQ_GUEST_MEMORY:-8G}" -machine q35 \
  -nodefaults -no-reboot -display none -monitor none \
  -chardev stdio,id=console,signal=off -serial chardev:console \
  "${shares[@]}" \
  -kernel "$kernel/boot/vmlinuz-$(basename "$kernel")" -initrd "$initramfs" \
  -append "console=ttyS0 loglevel=4 panic=-1 mitigations=off ventiq.run=$run" </dev/null &
qemu_pid=$!

started=$SECONDS
while kill -0 "$qemu_pid" 2>/dev/null; do
  if [ $((SECONDS - started)) -ge "$time_limit" ]; then
    kill "$qemu_pid" 2>/dev/null
    wait "$qemu_pid" 2>/dev/null
    qemu_pid=
    echo "run-in-guest: the guest did not finish within its time limit of $time_limit s and was ended" >&2
    exit 124
  fi
  sleep 1
done
wait "$qemu_pid"
qemu_status=$?
qemu_pid=
[ -f "$run_dir/status" ] ||
  die "the guest ended without the command's exit code (QEMU exited $qemu_status after $((SECONDS - started)) s; see its output above)"
exit "$(cat "$run_dir/status")"
