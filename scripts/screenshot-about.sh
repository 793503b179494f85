#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Shows the About dialog on a private X server and takes a screenshot of it.
# Usage: scripts/screenshot-about.sh [OUT.png] [BUILD_DIR]
# Needs Xvfb, xdotool and imagemagick (scripts/install-deps.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/xvfb.sh
out=${1:-about.png}
build=${2:-build}

cmake --build "$build" --target twinmere-artwork >/dev/null

start_xvfb "${TWINMERE_DISPLAY:-93}"
tool=""
cleanup() {
    [ -n "$tool" ] && kill "$tool" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

QT_QPA_PLATFORM=xcb "$build/tools/twinmere-artwork" --show-about &
tool=$!
xdotool search --sync --onlyvisible --name "About Twinmere" >/dev/null
sleep 0.5  # let it paint
import -window root "$out"
echo "wrote $out"
