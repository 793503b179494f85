#!/usr/bin/env bash
# Shows the About dialog on a private X server and takes a screenshot of it.
# Usage: scripts/screenshot-about.sh [OUT.png] [BUILD_DIR]
# Needs Xvfb, xdotool and imagemagick (scripts/install-deps.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-about.png}
build=${2:-build}
display=${TWINMERE_DISPLAY:-:93}

cmake --build "$build" --target twinmere-artwork >/dev/null

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
tool=""
cleanup() {
    [ -n "$tool" ] && kill "$tool" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

QT_QPA_PLATFORM=xcb "$build/tools/twinmere-artwork" --show-about &
tool=$!
xdotool search --sync --onlyvisible --name "About Twinmere" >/dev/null
sleep 0.5  # let it paint
import -window root "$out"
echo "wrote $out"
