#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Twinmere needs to build, run and test, skipping
# the ones already present.
# Usage: scripts/install-deps.sh [run|test|bench|bench-local|windows|all]
# bench-local is bench without the share tools: what bench/run.sh needs unless
# SHARE=1 asks for the rows over sshfs.
set -euo pipefail

what=${1:-all}
build=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev libgl-dev
       libcli11-dev fonts-liberation fonts-wqy-microhei)
# fusefat, fuse (fusermount) and dosfstools (mkfs.vfat) give the reliability
# tests a FAT target through FUSE, exfat-fuse and exfatprogs an exFAT one.
# ntfs-3g is left out: it needs fuse3, which Debian 12 will not install beside
# the fuse that fusefat and exfat-fuse need; its tests say so and skip.
# rsync is the reference of the mirror test.
# openbox gives the end-to-end run a window manager's focus; x11-utils its xprop.
# dbus, at-spi2-core and python3-pyatspi let tests/ui/atspi_test.sh read the
# program as a screen reader does.
test=(libgtest-dev libgmock-dev xvfb xauth xdotool imagemagick clang libclang-rt-14-dev python3
      rsync fusefat fuse dosfstools exfat-fuse exfatprogs openbox x11-utils dbus at-spi2-core python3-pyatspi)
bench=(rsync valgrind)
# The Windows build of the core (scripts/test-windows.sh): Debian's mingw-w64
# with POSIX threads, GoogleTest's sources to build for it, CLI11's headers
# for twinmere-cli.exe, and wine64 to run its tests.
windows=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest libcli11-dev wine64)
# The share rows (bench/share.sh, scripts/share_check.sh) serve a folder
# through our own sshd and mount it with sshfs. Debian 12's sshfs needs fuse3,
# which Breaks the fuse that fusefat and exfat-fuse need: installing this set
# removes fuse, fusefat and exfat-fuse, and `scripts/install-deps.sh test`
# puts them back, removing sshfs (apt takes fuse3 out on its own). So share
# is in bench but not in test, nor in all.
share=(openssh-server openssh-client sshfs)

case "$what" in
  run) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}" "${windows[@]}") ;;
  bench) wanted=("${build[@]}" "${bench[@]}" "${share[@]}") ;;
  bench-local) wanted=("${build[@]}" "${bench[@]}") ;;
  windows) wanted=("${windows[@]}") ;;
  all) wanted=("${build[@]}" "${test[@]}" "${bench[@]}" "${windows[@]}") ;;
  *) echo "usage: $0 [run|test|bench|bench-local|windows|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
