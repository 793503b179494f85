#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes screenshots of the main window and of the profile editor, collapsed
# and expanded, under a private X server, with a throw-away settings store
# holding two profiles. Usage: scripts/screenshot-profiles.sh [build dir] [out dir, default build/shots]
# Needs Xvfb, xdotool and imagemagick (scripts/install-deps.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/xvfb.sh
build=${1:-build}
out=${2:-$build/shots}
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(work_folder)
start_xvfb "${TWINMERE_SHOT_DISPLAY:-94}"
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Two profiles whose folders exist, so that the start shows no message.
mkdir -p "$work/config/Twinmere" "$work/Work" "$work/Copy" "$work/Photos" "$work/Mirror"
pad=$(printf '%50s' '')
cat >"$work/config/Twinmere/Twinmere.conf" <<CONF
[Folders]
str0="|$work/Work| => |$work/Copy|$pad|0000|"
str1="|$work/Photos| +=> |$work/Mirror|$pad|0110|"
CONF

XDG_CONFIG_HOME="$work/config" "$build/src/ui/twinmere" &
app=$!

# Waits for a window with this exact title and prints its id.
window() { wait_window --name "^$1\$" || { echo "no window '$1'" >&2; exit 1; }; }
shot() { sleep 0.5; import -window root "$out/$1.png"; echo "$out/$1.png"; }
# Moves the pointer to (x, y) inside window $1, in small steps as a hand would.
point() { xdotool mousemove --window "$1" "$(($2 - 2))" "$(($3 - 2))" mousemove --window "$1" "$2" "$3"; }

main=$(window "Twinmere - The simplest backup tool!!!")
point "$main" 300 30 # the background, away from every control
shot main

# New: over the resting picture (it turns hot), then click the hot one.
point "$main" 90 156
shot main-new-hot
xdotool click 1
editor=$(window "Backup Profile Definition")
shot editor-collapsed
point "$editor" 320 233 # "↓Show"
xdotool click 1
shot editor-expanded
xdotool key Escape
sleep 0.3

# The Customize profile opens expanded in chgfolder.
point "$main" 250 135
xdotool click 1 # highlight the first profile...
point "$main" 250 149
xdotool click --repeat 2 --delay 80 1 # ...then double-click the second
window "Change Backup Profile" >/dev/null
shot change-customize
xdotool key Escape
