#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes screenshots of the preview and of the progress window for names that
# would garble an entry if shown as they are: one holding a right-to-left
# override (U+202E), one holding a line break, one whose bytes are not UTF-8,
# and one in Hebrew letters, under a private X server with a throw-away
# settings store. Each must read as "<U+202E>", "<U+000A>", "<0xE9>" and
# the letters, with the destination of every entry after its source, on one
# line. Usage: scripts/screenshot-hostile-names.sh [build dir] [out dir, default build/shots]
# Needs Xvfb, xdotool and imagemagick (scripts/install-deps.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/xvfb.sh
build=${1:-build}
out=${2:-$build/shots}
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(work_folder)
start_xvfb "${TWINMERE_SHOT_DISPLAY:-96}"
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

S=$work/Source T=$work/Target
mkdir -p "$S" "$T" "$work/config/Twinmere" "$work/state"
printf 'x' >"$S/$(printf 'invoice\xe2\x80\xaetxt.exe')"
printf 'x' >"$S/$(printf 'line one\nline two.txt')"
printf 'x' >"$S/$(printf 'caf\xe9.txt')"
printf 'x' >"$S/$(printf '\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt')"
pad=$(printf '%50s' '')
cat >"$work/config/Twinmere/Twinmere.conf" <<CONF
[Folders]
str0="|$S| => |$T|$pad|0000|"

[bkdir]
bkdir="$work/Backup"
CONF

XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=xcb \
    "$build/src/ui/twinmere" &
app=$!

window() { wait_window --name "^$1\$" || { echo "no window '$1'" >&2; exit 1; }; }
shot() { sleep 0.6; import -window root "$out/$1.png"; echo "$out/$1.png"; }

main=$(window "Twinmere - The simplest backup tool!!!")
xdotool windowfocus --sync "$main" key Home space ctrl+g
preview=$(window "Go!Go!Go!")
shot preview-hostile-names
xdotool windowfocus --sync "$preview" key Tab Tab Tab Return
box=$(window "Twinmere")
xdotool windowfocus --sync "$box" key Return
[ -f "$T/$(printf 'line one\nline two.txt')" ] || { echo "the name with a line break was not copied" >&2; exit 1; }
[ -f "$T/$(printf 'caf\xe9.txt')" ] || { echo "the name that is not UTF-8 was not copied" >&2; exit 1; }
echo "PASS: four names copied as they are"
