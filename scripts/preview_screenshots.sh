#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Shows the preview and progress windows on a virtual display (Xvfb), with a
# plain window standing in for the main window, and drives them as a user
# would: untick one entry with a real click, press Begin, answer "Backup
# Finished!". Saves screenshots of each step and checks that the target
# folders, the backup folder and the log are what the preview said.
#
#   scripts/preview_screenshots.sh [OUTPUT_FOLDER]     (default: screenshots)
#
# BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/xvfb.sh
build=${BUILD_DIR:-build}
out=$(realpath -m "${1:-screenshots}")
mkdir -p "$out"
cmake --build "$build" -j2 --target preview_demo >/dev/null

start_xvfb "${DISPLAY_NUMBER:-93}"
work=$(work_folder)
demo=
cleanup() {
    if [ -n "$demo" ]; then kill "$demo" 2>/dev/null || true; fi
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config"

wait_for() {
    for _ in $(seq 100); do
        grep -q "$1" "$work/out" && return 0
        sleep 0.1
    done
    echo "timed out waiting for: $1" >&2
    cat "$work/err" >&2
    exit 1
}
# The screen position the demo printed for a control: "NAME X Y".
where() { grep -m1 "^$1 " "$work/out" | awk '{print $(NF-1), $NF}'; }

"$build/tests/ui/preview_demo" "$work" --pause-on quarterly >"$work/out" 2>"$work/err" &
demo=$!
wait_for "preview ready"
sleep 0.5
import -window root "$out/preview.png"

# Untick the entry that deletes obsolete.log.
row=$(grep -m1 "^row [0-9]* text .*obsolete.log" "$work/out" | awk '{print $2}')
read -r x y < <(where "row $row check")
xdotool mousemove "$x" "$y" click 1
sleep 0.3
import -window root "$out/preview-unticked.png"

# Begin: the pointer comes over the button, which turns hot, then clicks.
read -r x y < <(where kaishi1)
xdotool mousemove "$x" "$y"
sleep 0.3
xdotool click 1
wait_for "progress ready"
sleep 0.5
import -window root "$out/progress.png"
touch "$work/continue"

box=$(xdotool search --sync --onlyvisible --name '^Twinmere$' | head -1)
sleep 0.5
import -window root "$out/finished.png"
xdotool windowfocus --sync "$box" key Return
sleep 0.5
import -window root "$out/after.png"

# What the preview said is what happened.
docs="$work/Documents" copy="$work/Backup of Documents" bk="$work/TwinmereBkDir"
fail=0
check() { if ! eval "$1"; then echo "FAILED: $1" >&2; fail=1; fi; }
check '[ -e "$copy/obsolete.log" ]'
check '[ ! -e "$copy/old-drafts" ]'
check '[ -e "$copy/photos/harbour.jpg" ]'
check '[ "$(cat "$copy/notes.txt")" = "new notes" ]'
check '[ -e "$copy/reports/2024/quarterly-statements-for-the-harbour-board-meeting-draft-version.txt" ]'
check '[ -e "$work/Music on the laptop/sonata.flac" ] && [ -e "$work/Music/nocturne.flac" ]'
check '[ -e "$bk/notes.txt" ] && [ -e "$bk/old-drafts" ]'
check '[ "$(stat -c %a "$copy/diary.txt")" = 600 ]'
check 'grep -q "Deleted File.s Folder: <$bk>" "$work/Twinmere.log"'
check '! grep -q "obsolete.log" "$work/Twinmere.log"'
cp "$work/Twinmere.log" "$out/Twinmere.log"
echo "screenshots and the run's log in $out"
exit $fail
