#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An end-to-end run of the real program as a user would do it, on a private X
# server (Xvfb), with real mouse clicks and keys (xdotool):
#
#   start twinmere with two stored profiles and a stored backup folder; tick
#   the second profile; Go; untick one entry of the preview; Begin; answer
#   "Backup Finished!" with Enter; close the program.
#
# Then checks that the target tree, the backup folder and the log record are
# exactly what the preview showed (the unticked entry not carried out), that
# the sources and the unticked profile's folders are untouched, and that the
# program ended cleanly. Screenshots of every step go to the output folder.
#
# A second pass does it all again with the keyboard alone, on folders of its
# own: add a profile (Ctrl+N, type both paths, Return), change it (Return on
# it), delete it (Delete, Return for Yes), tick the stored one (Space), Go
# (Ctrl+G), untick an entry (Down, Space), Begin (Tab to it, Return), answer
# "Backup Finished!" (Return), Log (Ctrl+L), About (F1) and close it
# (Escape). The only other thing done to a window is giving it the keyboard
# focus when it opens, as a window manager would. Its screenshots (kb-*.png)
# show a focused button in the main window and in the editor.
#
# A third pass starts a window manager (openbox), which gives the focus from
# then on, and never the script: with one stored profile, an arrow key
# highlights it and Return changes it to a target that does not exist, five
# times, answering "create it?" with Return (Yes) and counting the rounds in
# which the focus came back to the main window (all must); then in the
# preview, with an entry unticked, F5, Ctrl+G, Delete, Return, Ctrl+N, F1 and
# Ctrl+L must open no window, take no focus, change no profile and open no
# log, and Begin must leave the unticked entry undone; last the only profile
# is deleted by keys. Its screenshots are wm-*.png.
#
#   scripts/e2e-run.sh [OUTPUT_FOLDER]      (default: build/e2e)
#
# BUILD_DIR picks the build folder (default: build); DISPLAY_NUMBER the first
# X display number tried (default: 95). Needs Xvfb, xdotool, imagemagick, openbox, xprop and
# python3 (scripts/install-deps.sh test). Prints "PASS" and exits 0 when all
# is as expected; exits non-zero on any mismatch.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/xvfb.sh
build=${BUILD_DIR:-build}
out=$(realpath -m "${1:-$build/e2e}")
mkdir -p "$out"
rm -f "$out"/*.png "$out/Twinmere.log"
cmake --build "$build" -j2 --target twinmere >/dev/null

# The program runs from a copy in a throw-away folder, with its settings and
# its log (in the state folder) there as well.
work=$(work_folder /tmp/twinmere-e2e.XXXXXX)
program=$work/program
mkdir -p "$program" "$work/config/Twinmere" "$work/home" "$work/data" "$work/runtime" "$work/state"
chmod 700 "$work/runtime"
cp "$build/src/ui/twinmere" "$program/twinmere"
build_log=$build/src/ui/Twinmere.log
build_log_before=$(md5sum "$build_log" 2>/dev/null || echo none)

start_xvfb "${DISPLAY_NUMBER:-95}"
app=
cleanup() {
    if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

shots=0
# Saves the whole screen as OUT/NN-NAME.png.
shot() {
    sleep 0.4
    shots=$((shots + 1))
    import -window root "$out/$(printf '%02d' "$shots")-$1.png"
}
fail() {
    echo "FAIL: $*" >&2
    import -window root "$out/failure.png" 2>/dev/null || true
    [ -f "$work/twinmere.out" ] && sed 's/^/  twinmere: /' "$work/twinmere.out" >&2
    exit 1
}
# Waits for a visible window whose whole title is $1; prints its id.
window() {
    wait_window --name "^$1\$" && return
    [ -z "$app" ] || kill -0 "$app" 2>/dev/null || fail "the program ended while waiting for '$1'"
    fail "no window '$1' appeared"
}
gone() { wait_gone --name "^$1\$" || fail "window '$1' did not go away"; }
# Brings the pointer over (x, y) of window $1 in two steps, as a hand would,
# so that a picture button under it turns to its hot picture.
point() {
    xdotool mousemove --window "$1" "$(($2 - 3))" "$(($3 - 2))"
    sleep 0.1
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.3
}

# The vertical middle of row $6 of the list at ($2, $3), $4 × $5 pixels, in
# window $1. The rows' height depends on the fonts at hand, so it is measured:
# click the first row's text, move down with the arrow key to the row wanted,
# and find the band that the selection highlight changed, in one column of
# pixels near the list's right edge.
row_middle() {
    local win=$1 left=$2 top=$3 width=$4 height=$5 row=$6 column
    column=$((left + width - 24))
    import -window "$win" "$work/before.png"
    xdotool mousemove --window "$win" $((left + width / 2)) $((top + 5)) click 1
    sleep 0.2
    xdotool windowfocus --sync "$win"
    for _ in $(seq "$row"); do xdotool key Down; done
    sleep 0.3
    import -window "$win" "$work/after.png"
    pixels() { convert "$1" -crop "1x$height+$column+$top" -depth 8 txt:- | awk 'NR > 1 {print $3}'; }
    pixels "$work/before.png" >"$work/before.txt"
    pixels "$work/after.png" >"$work/after.txt"
    # Changed pixels, as runs of consecutive y; the last run is the row moved to.
    paste "$work/before.txt" "$work/after.txt" | awk -v top="$top" -v want="$row" '
        $1 != $2 { y = top + NR - 1
                   if (runs == 0 || y != last + 1) { runs++; first[runs] = y }
                   end[runs] = y; last = y }
        END { if (runs == 0) exit 1
              r = want > 0 ? runs : 1
              print int((first[r] + end[r]) / 2) }'
}

# --- The two profiles, their folders and the backup folder -----------------

# Writes file $1 with the line $2, modified at $3.
put() {
    mkdir -p "$(dirname "$1")"
    printf '%s\n' "$2" >"$1"
    touch -d "$3" "$1"
}
old='2023-05-01 09:00:00' new='2024-02-03 10:00:00'

# The ticked profile: every kind of entry, a name with a space and one that is not ASCII.
S="$work/Ticked sourcé" T="$work/Ticked target" B="$work/Backup folder"
put "$S/docs/a.txt" "a" "$old"
put "$S/docs/sub/b.txt" "b" "$old"
put "$S/shared/inner.txt" "inner" "$new"
put "$S/shared/same.txt" "same" "$old"
put "$T/shared/same.txt" "same" "$old"
put "$S/new.txt" "new" "$new"
put "$S/café.txt" "café" "$new"
put "$S/notes.txt" "new notes" "$new"
put "$T/notes.txt" "old notes" "$old"
put "$S/same.txt" "same" "$old"
put "$T/same.txt" "same" "$old"
put "$T/old/o1.txt" "o1" "$old"
put "$T/obsolete.txt" "obsolete" "$old"
put "$T/stale.log" "stale" "$old"
# The backup folder already holds a notes.txt: the next one is saved beside it.
put "$B/notes.txt" "earlier backup" "$old"

# The profile left unticked: a run of it would change both of its folders.
OS="$work/Other source" OT="$work/Other target"
put "$OS/only-here.txt" "x" "$new"
put "$OT/only-there.txt" "y" "$old"
put "$OT/sub/deep.txt" "z" "$old"

# The settings file as the program's store keeps it: values in double
# quotes, with "\" and '"' escaped.
ini() {
    local v=${1//\\/\\\\}
    printf '"%s"' "${v//\"/\\\"}"
}
pad=$(printf '%50s' '')
{
    echo "[Folders]"
    echo "str0=$(ini "|$OS| => |$OT|$pad|0000|")"
    echo "str1=$(ini "|$S| => |$T|$pad|0000|")"
    echo
    echo "[bkdir]"
    echo "bkdir=$(ini "$B")"
} >"$work/config/Twinmere/Twinmere.conf"

# What the preview must show for the second profile, in plan order: grouped by
# kind, each entry found later standing first within its group.
plan=(
    "|New Folder|    |$S/docs| => |$T/docs|"
    "|Delete Folder| |$T/old|"
    "|New File|      |$S/new.txt| => |$T/|"
    "|New File|      |$S/café.txt| => |$T/|"
    "|New File|      |$S/shared/inner.txt| => |$T/shared/|"
    "|Delete File|   |$T/stale.log|"
    "|Delete File|   |$T/obsolete.txt|"
    "|Overwrite File||$S/notes.txt| => |$T/notes.txt|"
)
untick=6 # the entry that deletes obsolete.txt

# A folder tree as text: one line per folder ("name/") and per file ("name = its line").
tree() {
    (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while read -r p; do
        if [ -d "$p" ]; then echo "${p#./}/"; else echo "${p#./} = $(cat "$p")"; fi
    done)
}
# The same with types, sizes and modification times: for "untouched".
manifest() { (cd "$1" && find . -printf '%P %y %s %T@\n' | LC_ALL=C sort); }
for d in "$S" "$OS" "$OT"; do manifest "$d" >"$work/$(basename "$d").before"; done

# --- The run, as a user does it -----------------------------------------------

# Starts the program with its settings in $1/config and its log in $1/state.
start_program() {
    (cd "$work/home" && exec env HOME="$work/home" XDG_CONFIG_HOME="$1/config" \
        XDG_STATE_HOME="$1/state" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
        LANG=C.UTF-8 QT_QPA_PLATFORM=xcb "$program/twinmere") >"$work/twinmere.out" 2>&1 &
    app=$!
}
start_program "$work"

# Prints "x y width height" of window $1 on the screen.
geometry() {
    xdotool getwindowgeometry --shell "$1" |
        awk -F= '{v[$1] = $2} END {print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]}'
}
# Fails unless the middle of window $1 lies within a pixel of (x, y).
centred_on() {
    local x y w h
    read -r x y w h < <(geometry "$1")
    local dx=$((2 * x + w - 2 * $2)) dy=$((2 * y + h - 2 * $3))
    if [ "${dx#-}" -gt 2 ] || [ "${dy#-}" -gt 2 ]; then
        fail "$4 is at $x, $y ($w x $h), not centred on $2, $3"
    fi
}

main=$(window "Twinmere - The simplest backup tool!!!")
shot start
read -r _ _ width height < <(geometry "$main")
[ "$width x $height" = "575 x 402" ] || fail "the main window's client area is $width x $height"
centred_on "$main" 512 384 "the main window"
# Every folder exists: the start shows no message.
if xdotool search --onlyvisible --name '^Twinmere$' >/dev/null 2>&1; then
    fail "a message box appeared at the start"
fi

# Tick the second profile: List1 stands at (157, 127), 277 × 186 pixels; its
# check boxes at the rows' left, 11 pixels in.
y=$(row_middle "$main" 157 127 277 186 1) || fail "cannot find the second profile's row"
xdotool mousemove --window "$main" 168 "$y" click 1
shot profile-ticked

# Go: go1/go2 at (54, 291), 100 × 39 pixels.
point "$main" 104 310
shot go-hot
xdotool click 1
preview=$(window "Go!Go!Go!")
shot preview
read -r x y width height < <(geometry "$main")
centred_on "$preview" $((x + width / 2)) $((y + height / 2)) "the preview window"

# Untick the entry that deletes obsolete.txt: lb at (11, 7), 513 × 382.
y=$(row_middle "$preview" 11 7 513 382 "$untick") || fail "cannot find the preview's row $untick"
xdotool mousemove --window "$preview" 22 "$y" click 1
point "$preview" 450 455 # off the list, onto the stripes right of Cancel
shot entry-unticked

# Begin: kaishi1/kaishi2 at (175, 432), 68 × 32, under the word "Begin"
# (Label1, from x = 192). The pointer crosses the picture's left margin, which
# turns it hot, and stops on the word, which takes the click as well.
xdotool mousemove --window "$preview" 150 448 # the stripes: no button is hot
sleep 0.2
xdotool mousemove --window "$preview" 180 448
sleep 0.2
point "$preview" 209 448
shot begin-hot
xdotool click 1

box=$(window "Twinmere")
shot finished
xdotool windowfocus --sync "$box" key Return
gone "Twinmere"
main=$(window "Twinmere - The simplest backup tool!!!")
shot back-in-main
if xdotool search --onlyvisible --name '^Error Note' >/dev/null 2>&1; then
    fail "an error was reported"
fi

# Close the program as its close box would.
close_and_wait "$main" "$app"
app=
shot closed

# --- What happened is what the preview said ------------------------------------

mismatch=0
differs() {
    echo "MISMATCH: $1" >&2
    diff -u "$2" "$3" >&2 || true
    mismatch=1
}

cat >"$work/target.expected" <<EOF
café.txt = café
docs/
docs/a.txt = a
docs/sub/
docs/sub/b.txt = b
new.txt = new
notes.txt = new notes
obsolete.txt = obsolete
same.txt = same
shared/
shared/inner.txt = inner
shared/same.txt = same
EOF
tree "$T" >"$work/target.actual"
cmp -s "$work/target.expected" "$work/target.actual" ||
    differs "the target tree" "$work/target.expected" "$work/target.actual"
# A copy keeps the source's modification time.
[ "$(stat -c %Y "$T/notes.txt")" = "$(stat -c %Y "$S/notes.txt")" ] ||
    { echo "MISMATCH: $T/notes.txt did not keep its source's time" >&2; mismatch=1; }

cat >"$work/backup.expected" <<EOF
notes(1).txt = old notes
notes.txt = earlier backup
old/
old/o1.txt = o1
stale.log = stale
EOF
tree "$B" >"$work/backup.actual"
cmp -s "$work/backup.expected" "$work/backup.actual" ||
    differs "the backup folder" "$work/backup.expected" "$work/backup.actual"

for d in "$S" "$OS" "$OT"; do
    manifest "$d" >"$work/$(basename "$d").after"
    cmp -s "$work/$(basename "$d").before" "$work/$(basename "$d").after" ||
        differs "$d changed" "$work/$(basename "$d").before" "$work/$(basename "$d").after"
done

# The log record: an empty line, the header, then each ticked entry followed by
# the backup line of what it saved; CR LF throughout.
log=$work/state/Twinmere/Twinmere.log
if [ -f "$log" ]; then
    cp "$log" "$out/Twinmere.log"
    backup_line() { printf '|Backup|        |%s| => |%s|' "$1" "$2"; }
    {
        printf '\r\n[DATE]  Deleted File'"'"'s Folder: <%s>' "$B"
        for i in "${!plan[@]}"; do
            [ "$i" -eq "$untick" ] && continue
            printf '\r\n%s' "${plan[$i]}"
            case $i in
                1) printf '\r\n%s' "$(backup_line "$T/old" "$B/old")" ;;
                5) printf '\r\n%s' "$(backup_line "$T/stale.log" "$B/stale.log")" ;;
                7) printf '\r\n%s' "$(backup_line "$T/notes.txt" "$B/notes(1).txt")" ;;
            esac
        done
        printf '\r\n'
    } >"$work/log.expected"
    # The date and time follow the user's settings: any non-empty text will do.
    sed '2s/^\[[^]]\+\]  /[DATE]  /' "$log" >"$work/log.actual"
    cmp -s "$work/log.expected" "$work/log.actual" ||
        differs "the log record (cat -A)" <(cat -A "$work/log.expected") <(cat -A "$work/log.actual")
else
    echo "MISMATCH: no log file $log" >&2
    mismatch=1
fi
[ "$(md5sum "$build_log" 2>/dev/null || echo none)" = "$build_log_before" ] ||
    { echo "MISMATCH: the run wrote to $build_log" >&2; mismatch=1; }

[ "$mismatch" -eq 0 ] || fail "the run did not do what the preview said"
echo "PASS: ticked profile 2 of 2, unticked 1 of ${#plan[@]} entries, Begin; target, backup folder and log as the preview said; profile 1 untouched"

# --- The same by keyboard alone -----------------------------------------------

kb=$work/keys
KS="$kb/Keyed source" KT="$kb/Keyed target" KB="$kb/Keyed backup"
NS="$kb/New source" NT="$kb/New target" NT2="$kb/Changed target"
put "$KS/new.txt" "new" "$new"
put "$KS/keep.txt" "keep" "$new"
put "$KT/old.txt" "old" "$old"
mkdir -p "$NS" "$NT" "$NT2" "$kb/config/Twinmere" "$kb/bin"
settings=$kb/config/Twinmere/Twinmere.conf
{
    echo "[Folders]"
    echo "str0=$(ini "|$KS| => |$KT|$pad|0000|")"
    echo
    echo "[bkdir]"
    echo "bkdir=$(ini "$KB")"
} >"$settings"
# The desktop's opener of files, which Log calls: it notes what it was handed.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >"%s"\n' "$kb/opened" >"$kb/bin/xdg-open"
chmod +x "$kb/bin/xdg-open"

kshots=0
# Saves the whole screen as OUT/kb-NN-NAME.png.
kshot() {
    sleep 0.4
    kshots=$((kshots + 1))
    import -window root "$out/kb-$(printf '%02d' "$kshots")-$1.png"
}
# Gives window $1 the keyboard focus, as a window manager does when it opens.
focus() {
    xdotool windowfocus --sync "$1"
    sleep 0.3
}
keys() {
    xdotool key --delay 80 "$@"
    sleep 0.4
}
typed() {
    xdotool type --delay 15 "$1"
    sleep 0.2
}
# Waits until the settings file holds the text $1 (or, after "!", no longer holds $2).
stored() {
    for _ in $(seq 50); do
        if [ "$1" = "!" ]; then
            grep -qF -- "$2" "$settings" || return 0
        else
            grep -qF -- "$1" "$settings" && return 0
        fi
        sleep 0.1
    done
    return 1
}
# A path as the settings file stores it (see ini above), without the quotes.
as_stored() {
    local v=${1//\\/\\\\}
    printf '%s' "${v//\"/\\\"}"
}

PATH="$kb/bin:$PATH" start_program "$kb"
main=$(window "Twinmere - The simplest backup tool!!!")
focus "$main"
keys Tab # from the list to Log, which shows the focus by its hot picture
kshot main-log-focused
keys shift+Tab

# Add a profile: Ctrl+N, both paths, then Return (here on OK, which the focus lights).
keys ctrl+n
editor=$(window "Backup Profile Definition")
focus "$editor"
typed "$NS"
keys Tab Tab
typed "$NT"
keys Tab Tab Tab
kshot editor-ok-focused
keys Return
gone "Backup Profile Definition"
stored "|$(as_stored "$NS")| => |$(as_stored "$NT")|" || fail "the added profile was not stored"

# Change it: Return on it, a new target, Synchronize by the arrow key, Return.
focus "$main"
keys End Return
editor=$(window "Change Backup Profile")
focus "$editor"
keys Tab Tab ctrl+a
typed "$NT2"
keys Tab Tab Right Return
gone "Change Backup Profile"
stored "|$(as_stored "$NS")| <=> |$(as_stored "$NT2")|" || fail "the changed profile was not stored"

# Delete it: the Delete key, and Return for Yes.
focus "$main"
keys Delete
box=$(window "Verify Deletion")
focus "$box"
keys Return
gone "Verify Deletion"
stored ! "$(as_stored "$NS")" || fail "the deleted profile is still stored"

# Tick the stored profile, Go, untick the entry for keep.txt (the second), Begin.
focus "$main"
keys Home space ctrl+g
preview=$(window "Go!Go!Go!")
focus "$preview"
keys Down space
kshot preview-entry-unticked
keys Tab Tab Tab
kshot preview-begin-focused
keys Return
box=$(window "Twinmere")
kshot finished
focus "$box"
keys Return
gone "Twinmere"

# Log, then About, closed with Escape.
main=$(window "Twinmere - The simplest backup tool!!!")
focus "$main"
keys ctrl+l
for _ in $(seq 50); do
    [ -s "$kb/opened" ] && break
    sleep 0.1
done
keys F1
about=$(window "About Twinmere")
focus "$about"
keys Escape
gone "About Twinmere"
if xdotool search --onlyvisible --name '^Error Note' >/dev/null 2>&1; then
    fail "an error was reported in the keyboard pass"
fi
close_and_wait "$main" "$app"
app=

tree "$KT" >"$work/kt.actual"
echo "new.txt = new" >"$work/kt.expected"
cmp -s "$work/kt.expected" "$work/kt.actual" ||
    differs "the target tree of the keyboard pass" "$work/kt.expected" "$work/kt.actual"
tree "$KB" >"$work/kb.actual"
echo "old.txt = old" >"$work/kb.expected"
cmp -s "$work/kb.expected" "$work/kb.actual" ||
    differs "the backup folder of the keyboard pass" "$work/kb.expected" "$work/kb.actual"
klog=$kb/state/Twinmere/Twinmere.log
{
    printf '\r\n[DATE]  Deleted File'"'"'s Folder: <%s>' "$KB"
    printf '\r\n|New File|      |%s| => |%s/|' "$KS/new.txt" "$KT"
    printf '\r\n|Delete File|   |%s|' "$KT/old.txt"
    printf '\r\n|Backup|        |%s| => |%s|' "$KT/old.txt" "$KB/old.txt"
    printf '\r\n'
} >"$work/klog.expected"
if [ -f "$klog" ]; then
    cp "$klog" "$out/Twinmere-keyboard.log"
    sed '2s/^\[[^]]\+\]  /[DATE]  /' "$klog" >"$work/klog.actual"
    cmp -s "$work/klog.expected" "$work/klog.actual" ||
        differs "the log record of the keyboard pass (cat -A)" <(cat -A "$work/klog.expected") \
            <(cat -A "$work/klog.actual")
else
    echo "MISMATCH: no log file $klog" >&2
    mismatch=1
fi
opened=$(cat "$kb/opened" 2>/dev/null || true)
opened=${opened#file://} # handed on as a file address
[ "$opened" = "$klog" ] || { echo "MISMATCH: Log opened '$opened', not $klog" >&2; mismatch=1; }
if [ "$(grep -c '^str' "$settings")" != 1 ] || ! stored "|$(as_stored "$KS")| => |$(as_stored "$KT")|"; then
    echo "MISMATCH: the stored profiles are not the one of the start" >&2
    mismatch=1
fi

[ "$mismatch" -eq 0 ] || fail "the keyboard pass did not do what it was told"
echo "PASS: by keyboard alone, a profile added, changed and deleted, the stored one ticked, 1 of 3 entries unticked, Begin, Log and About; target, backup folder, log and settings as expected"

# --- Under a window manager: whose keys are whose, and where the focus goes ----

# Openbox gives the focus now, as on a desktop: the script never does.
openbox --sm-disable >"$work/openbox.out" 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
wm_dir=$work/wm
WS="$wm_dir/Only source" WT="$wm_dir/Only target" WB="$wm_dir/Backup"
put "$WS/a.txt" "a" "$new"
put "$WS/b.txt" "b" "$new"
mkdir -p "$WT" "$wm_dir/config/Twinmere" "$wm_dir/bin"
settings=$wm_dir/config/Twinmere/Twinmere.conf
{
    echo "[Folders]"
    echo "str0=$(ini "|$WS| => |$WT|$pad|0000|")"
    echo
    echo "[bkdir]"
    echo "bkdir=$(ini "$WB")"
} >"$settings"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >"%s"\n' "$wm_dir/opened" >"$wm_dir/bin/xdg-open"
chmod +x "$wm_dir/bin/xdg-open"

# The window that has the keyboard focus, as the window manager says.
active() { xdotool getactivewindow 2>/dev/null || echo none; }
# Waits until window $1 has the focus; status 1 if it never comes.
gets_focus() {
    for _ in $(seq 30); do
        [ "$(active)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
wshot() {
    sleep 0.4
    import -window root "$out/wm-$1.png"
}

PATH="$wm_dir/bin:$PATH" start_program "$wm_dir"
main=$(window "Twinmere - The simplest backup tool!!!")
gets_focus "$main" || fail "the window manager did not focus the main window"

# The only profile: an arrow key highlights it, Return changes it. Each round
# names a target that does not exist, answers "create it?" with Return (Yes),
# and the focus must be back in the main window, where the next keys go.
rounds=5 focused=0
for round in $(seq "$rounds"); do
    keys Down Return
    editor=$(window "Change Backup Profile")
    gets_focus "$editor" || fail "round $round: the editor did not get the focus"
    keys Tab Tab ctrl+a
    typed "$wm_dir/Created $round"
    keys Return
    window "Twinmere" >/dev/null
    keys Return
    gone "Change Backup Profile"
    [ -d "$wm_dir/Created $round" ] || fail "round $round: the target was not created"
    stored "|$(as_stored "$WS")| => |$(as_stored "$wm_dir/Created $round")|" ||
        fail "round $round: the changed profile was not stored"
    gets_focus "$main" && focused=$((focused + 1))
    [ "$round" -eq 1 ] && wshot after-create-target
done
[ "$focused" -eq "$rounds" ] ||
    fail "the main window had the focus after \"create it?\" in $focused of $rounds rounds"
echo "focus back in the main window after \"create it?\" -> Yes: $focused of $rounds rounds"
WT="$wm_dir/Created $rounds"

# Tick it, Go, untick the first entry in the preview; then the main window's
# keys, pressed in the preview, must change nothing anywhere.
keys space ctrl+g
preview=$(window "Go!Go!Go!")
gets_focus "$preview" || fail "the preview did not get the focus"
keys space
wshot preview-entry-unticked
windows_before=$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort | tr '\n' ' ')
settings_before=$(md5sum <"$settings")
for key in F5 ctrl+g Delete Return ctrl+n F1 ctrl+l; do
    keys "$key"
    [ "$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort | tr '\n' ' ')" = "$windows_before" ] ||
        fail "$key in the preview opened or closed a window"
    [ "$(active)" = "$preview" ] || fail "$key in the preview took the focus away"
done
[ "$(md5sum <"$settings")" = "$settings_before" ] || fail "keys in the preview changed the profiles"
[ ! -e "$wm_dir/opened" ] || fail "Ctrl+L in the preview opened the log"
wshot preview-after-main-keys
# Begin: the entry unticked before those keys is still unticked.
keys Tab Tab Tab Return
box=$(window "Twinmere")
gets_focus "$box" || fail "\"Backup Finished!\" did not get the focus"
keys Return
gone "Twinmere"
tree "$WT" >"$work/wt.actual"
echo "a.txt = a" >"$work/wt.expected"
cmp -s "$work/wt.expected" "$work/wt.actual" ||
    { diff -u "$work/wt.expected" "$work/wt.actual" >&2; fail "the entry unticked before F5 was carried out"; }

# The only profile deleted by keys: an arrow key, Delete, Return for Yes.
gets_focus "$main" || fail "the main window did not get the focus back after the run"
keys Up Delete
box=$(window "Verify Deletion")
gets_focus "$box" || fail "the deletion question did not get the focus"
keys Return
gone "Verify Deletion"
stored ! "$(as_stored "$WS")" || fail "the only profile was not deleted"
[ "$(grep -c '^str' "$settings" || true)" = 0 ] || fail "profiles are still stored"
wshot only-profile-deleted
if xdotool search --onlyvisible --name '^Error Note' >/dev/null 2>&1; then
    fail "an error was reported in the window manager pass"
fi
close_and_wait "$main" "$app"
app=
echo "screenshots and the runs' logs in $out"
echo "PASS: under openbox, the only profile highlighted by an arrow key, changed $rounds times with its target created and the focus back in the main window each time, then deleted by keys; F5, Ctrl+G, Delete, Return, Ctrl+N, F1 and Ctrl+L in the preview changed nothing"
