#!/usr/bin/env bash
# Runs inside private mount and network namespaces (package_test.sh starts it
# with unshare): this machine's root, overlaid with a tmpfs that takes every
# write, becomes the namespace's root (pivot_root rather than chroot, so that
# the program's browser may still make its sandbox's namespaces, which the
# kernel refuses to chrooted processes). installed_run.sh then installs, runs
# and removes the package there. The mounts end with the namespace.
#
# usage: install_in_overlay.sh WORLD_FOLDER DEB PACKAGE_NAME DESKTOP_ID
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
world=$1
deb=$2

mount -t tmpfs -o mode=0755 tarnel-package-test "$world"
mkdir -p "$world/upper" "$world/work" "$world/merged"
mount -t overlay overlay -o "lowerdir=/,upperdir=$world/upper,workdir=$world/work" "$world/merged"
root=$world/merged
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount -t tmpfs -o mode=0755 tmpfs "$root/run"
# The network namespace has only its own loopback: the program's requests
# find no service there and fail at once, and apt can fetch nothing.
ip link set lo up
cp "$deb" "$root/tmp/package.deb"
cp "$here/installed_run.sh" "$root/tmp/installed_run.sh"
mkdir -p "$root/.old-root"
cd "$root"
pivot_root . .old-root
cd /
umount -l /.old-root
rmdir /.old-root
exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 bash /tmp/installed_run.sh /tmp/package.deb "$3" "$4"
