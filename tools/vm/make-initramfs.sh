#!/bin/bash
# Writes the emulated machine's initial file system: busybox, the kernel
# modules that share the host's files (virtio-9p) and make them writable
# (overlayfs), in the order their dependencies ask, and tools/vm/init.
# Usage: make-initramfs.sh KERNEL-FOLDER OUTPUT
set -eu
kernel=$1 output=$2
here=$(cd "$(dirname "$0")" && pwd)
busybox=/bin/busybox
[ -x "$busybox" ] && "$busybox" --list | grep -qx insmod || { echo "make-initramfs: no static busybox (package busybox-static)" >&2; exit 1; }
modules=$(ls -d "$kernel"/lib/modules/*/kernel)

declare -A path_of=()
while IFS= read -r file; do
  name=${file##*/}; name=${name%.ko}
  path_of[${name//-/_}]=$file
done < <(find "$modules" -name '*.ko')

# Depth first through each module's depends=, so every module follows what it needs.
declare -A placed=()
order=()
place() {
  local name=${1//-/_} file dependency
  [ -n "${placed[$name]:-}" ] && return
  file=${path_of[$name]:-}
  [ -n "$file" ] || { echo "make-initramfs: no module $name in $modules" >&2; exit 1; }
  placed[$name]=1
  for dependency in $(tr '\0' '\n' <"$file" | sed -n 's/^depends=//p' | tr ',' ' '); do
    place "$dependency"
  done
  order+=("$name")
}
for wanted in virtio_pci 9pnet_virtio 9p overlay; do place "$wanted"; done

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir -p "$staging"/{bin,dev,proc,sys,modules,host,project,memory,root}
cp "$busybox" "$staging/bin/busybox"
ln -s busybox "$staging/bin/sh"
install -m 755 "$here/init" "$staging/init"
for name in "${order[@]}"; do
  cp "${path_of[$name]}" "$staging/modules/$name.ko"
done
printf '%s\n' "${order[@]}" >"$staging/modules/order"
(cd "$staging" && find . | cpio -o -H newc --quiet | gzip -1) >"$output.new"
mv "$output.new" "$output"
