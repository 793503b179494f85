#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program read over AT-SPI, as a screen reader reads it: a D-Bus session
# of its own, the AT-SPI bus started in it, a private X server, the real
# program with two stored profiles and a plan of three entries, and
# tests/ui/atspi_check.py asking the questions.
#
#   tests/ui/atspi_test.sh PROGRAM
#
# Needs Xvfb, xdotool, dbus, at-spi2-core and python3-pyatspi
# (scripts/install-deps.sh test).
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ -z "${TWINMERE_ATSPI_SESSION:-}" ]; then
    exec env TWINMERE_ATSPI_SESSION=1 dbus-run-session -- "$0" "$@"
fi

cd "$root"
source scripts/lib/xvfb.sh
work=$(mktemp -d /tmp/twinmere-atspi.XXXXXX)
launcher=
cleanup() {
    if [ -n "$launcher" ]; then kill "$launcher" 2>/dev/null || true; fi
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb 140

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.out" 2>&1 &
launcher=$!

mkdir -p "$work/s" "$work/t" "$work/config/Twinmere" "$work/state" "$work/runtime"
chmod 700 "$work/runtime"
for name in a b c; do echo "$name" >"$work/s/$name.txt"; done
pad=$(printf '%50s' '')
{
    echo "[Folders]"
    echo "str0=\"|$work/s| => |$work/t|$pad|0000|\""
    echo "str1=\"|$work/t| => |$work/s|$pad|0000|\""
    echo
    echo "[bkdir]"
    echo "bkdir=\"$work/bk\""
} >"$work/config/Twinmere/Twinmere.conf"

# The checker starts the program once it listens.
status=0
/usr/bin/python3 "$here/atspi_check.py" env XDG_CONFIG_HOME="$work/config" \
    XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 LANG=C.UTF-8 \
    sh -c 'exec "$0" >"$1" 2>&1' "$program" "$work/twinmere.out" || status=$?
if [ "$status" -ne 0 ]; then
    sed 's/^/  twinmere: /' "$work/twinmere.out" >&2
    sed 's/^/  at-spi: /' "$work/atspi.out" >&2
fi
exit "$status"
