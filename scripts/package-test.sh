#!/usr/bin/env bash
# Builds the Debian package, installs it with apt as a user would, checks what
# it installed, and starts the installed program from its menu entry's command
# on a private X server, as an ordinary user with a fresh home. Then, with real
# clicks and keys (xdotool), it adds a profile through New, ticks it, runs it
# with Go and Begin, answers "Backup Finished!", presses Log and checks that
# the file handed to the desktop's opener (a stand-in xdg-open) is the run's
# record in the per-user data folder, and closes the program.
#
# Usage: scripts/package-test.sh [OUT_DIR]     (default build-pkg/package-test)
# Runs as root or with sudo. The package is removed again at the end unless
# KEEP_INSTALLED=1. TWINMERE_DISPLAY picks the X display (default: the first
# free one from :94).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
source scripts/lib/xvfb.sh
build=$repo/build-pkg
out=$(realpath -m "${1:-$build/package-test}")
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

skipped=()
step() { echo "== $*"; }
fail() {
    echo "FAILED: $*" >&2
    if [ -n "${xvfb:-}" ]; then import -window root "$out/failure.png" 2>/dev/null || true; fi
    exit 1
}

scripts/install-deps.sh test
if ! command -v desktop-file-validate >/dev/null; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        desktop-file-utils >/dev/null || true
fi
mkdir -p "$out"
rm -f "$out"/*.png "$out/opened-log.txt"

step "building the package"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTWINMERE_BUILD_TESTS=OFF -DTWINMERE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2
rm -f "$build"/twinmere_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/twinmere_*.deb)
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends
dpkg-deb --field "$deb" Depends | grep -q libqt6widgets6 || fail "the package does not depend on Qt"

step "installing it with apt"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
cleanup_package() {
    if [ "${KEEP_INSTALLED:-0}" != 1 ]; then
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq twinmere >/dev/null || true
    fi
}
trap cleanup_package EXIT

step "checking the installed files"
desktop=/usr/share/applications/twinmere.desktop
for f in /usr/bin/twinmere /usr/bin/twinmere-cli "$desktop"; do
    [ -e "$f" ] || fail "$f is missing"
done
for size in 16 24 32 48 64 128 256; do
    icon=/usr/share/icons/hicolor/${size}x${size}/apps/twinmere.png
    [ -e "$icon" ] || fail "$icon is missing"
    identify -format '%w x %h\n' "$icon" | grep -qx "$size x $size" || fail "$icon is not $size px"
done
dpkg -L twinmere | while read -r f; do if [ -f "$f" ]; then echo "   $f"; fi; done
twinmere-cli --help >/dev/null || fail "twinmere-cli does not start"
grep -qx 'Icon=twinmere' "$desktop" || fail "the menu entry names no icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "the menu entry is not valid"
else
    skipped+=("desktop-file-validate (desktop-file-utils is not installed)")
fi

# The menu entry's command, without its field codes.
read -ra command <<<"$(sed -n 's/^Exec=//p' "$desktop" | head -1 | sed 's/ *%[A-Za-z]//g')"
[ ${#command[@]} -gt 0 ] || fail "the menu entry has no command"
echo "   menu command: ${command[*]}"

step "starting it on a private X server"
home=$(mktemp -d /tmp/twinmere-user.XXXXXX)
mkdir -p "$home/bin" "$home/runtime" "$home/.config" "$home/.local/share"
chmod 700 "$home/runtime"
# Stands in for the desktop's opener: records what it was asked to open and
# keeps a copy of the file.
cat >"$home/bin/xdg-open" <<'OPENER'
#!/bin/sh
f=$1
case $f in file://*) f=${f#file://} ;; esac
cp "$f" "$HOME/opened-file"
printf '%s\n' "$1" >"$HOME/opened-url"
OPENER
chmod +x "$home/bin/xdg-open"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    # An installed program runs as a user who cannot write to /usr/bin.
    chown -R 65534:65534 "$home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

start_xvfb "${TWINMERE_DISPLAY:-94}"
echo "   display $DISPLAY"
app=""
cleanup() {
    if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$home"
    cleanup_package
}
trap cleanup EXIT

# Becomes a command run as that user, in that home, with a desktop session's
# variables. It replaces the shell it runs in: call it in a subshell.
as_user_env() {
    cd "$home" && exec "${as_user[@]}" env -i HOME="$home" PATH="$home/bin:/usr/bin:/bin" \
        DISPLAY="$DISPLAY" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 "$@"
}
as_user_env "${command[@]}" >"$out/twinmere.out" 2>&1 &
app=$!

wait_window --classname twinmere >/dev/null || { cat "$out/twinmere.out"; fail "no window appeared"; }
sleep 1  # let it paint
import -window root "$out/installed-twinmere.png"
echo "   screenshot: $out/installed-twinmere.png"

# Moves onto a picture button (which swaps in its hot picture) and clicks it.
press() {
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.3
    xdotool mousemove --window "$1" $(($2 + 1)) "$3" click 1
    sleep 0.5
}

# Adds a profile through New, ticks it, runs it with Go and Begin, then opens
# the log with Log. Positions are the windows' layouts in pixels.
walk_through() {
    local main=$1 source=$home/source target=$home/target editor preview box opened
    local log=$home/.local/share/Twinmere/Twinmere/Twinmere.log
    mkdir -p "$source" "$target"
    echo "kept alike" >"$source/twinmere-walk.txt"
    echo "only in the target" >"$target/stale.txt"
    [ ${#as_user[@]} -eq 0 ] || chown -R 65534:65534 "$source" "$target"
    xdotool windowfocus --sync "$main"

    press "$main" 90 156 # New (new1/new2 at 40, 137, 100 × 39)
    editor=$(wait_window --name '^Backup Profile Definition$') || fail "New opened no editor"
    xdotool windowfocus --sync "$editor"
    press "$editor" 232 53 # the source box, label3
    xdotool type --delay 20 "$source"
    press "$editor" 232 84 # the target box, label4
    xdotool type --delay 20 "$target"
    import -window root "$out/walk-1-editor.png"
    press "$editor" 119 232 # OK, the word on queding2
    if ! wait_gone --name '^Backup Profile Definition$'; then
        import -window root "$out/walk-failed.png"
        fail "OK did not close the editor (see walk-failed.png)"
    fi
    (as_user_env twinmere-cli list) | grep -qF "1  |$source| => |$target|" ||
        fail "the new profile was not stored"

    # Tick it: the check box of List1's first row (List1 at 157, 127).
    xdotool mousemove --window "$main" 168 134 click 1
    sleep 0.3
    import -window root "$out/walk-2-profile-ticked.png"
    press "$main" 104 310 # Go ! (go1/go2 at 54, 291)
    preview=$(wait_window --name '^Go!Go!Go!$') || fail "Go opened no preview"
    sleep 0.5
    import -window root "$out/walk-3-preview.png"
    # Begin (kaishi1/kaishi2 at 175, 432, under the word): the pointer comes
    # from the stripes over the picture's margin, then clicks the word.
    xdotool mousemove --window "$preview" 150 448
    sleep 0.2
    press "$preview" 180 448
    box=$(wait_window --name '^Twinmere$') || fail "the run did not finish"
    import -window root "$out/walk-4-finished.png"
    xdotool windowfocus --sync "$box" key Return
    sleep 0.5
    [ "$(cat "$target/twinmere-walk.txt" 2>/dev/null)" = "kept alike" ] ||
        fail "the run did not copy the file"
    [ ! -e "$target/stale.txt" ] || fail "the run did not delete the target's extra file"
    [ "$(cat "$home/TwinmereBkDir/stale.txt" 2>/dev/null)" = "only in the target" ] ||
        fail "the deleted file was not saved in the default backup folder ~/TwinmereBkDir"

    # Log (log1/log2 at 463, 164). The pointer last rested on Begin, whose
    # picture stays swapped until it crosses a window's background, as a hand
    # moving from the message box to Log does; only then can Log turn hot.
    xdotool mousemove --window "$main" 450 183
    sleep 0.2
    press "$main" 513 183
    for _ in $(seq 50); do [ -f "$home/opened-url" ] && break; sleep 0.2; done
    [ -f "$home/opened-url" ] || fail "the Log button opened nothing"
    import -window root "$out/walk-5-after-log.png"
    opened=$(cat "$home/opened-url")
    echo "   Log opened: $opened"
    # /usr/bin cannot be written by a user: the log lives in the per-user data folder.
    [ "$opened" = "file://$log" ] || fail "Log opened $opened, not file://$log"
    [ ! -e /usr/bin/Twinmere.log ] || fail "the installed program wrote /usr/bin/Twinmere.log"
    cp "$home/opened-file" "$out/opened-log.txt"
    cmp -s "$home/opened-file" "$log" || fail "the opened file is not the log"
    grep -qF "|New File|      |$source/twinmere-walk.txt| => |$target/|" "$out/opened-log.txt" ||
        fail "the log has no record of the copy"
    grep -qF "|Backup|        |$target/stale.txt| => |$home/TwinmereBkDir/stale.txt|" \
        "$out/opened-log.txt" || fail "the log has no record of the backup"
    echo "   log record found: $out/opened-log.txt"

    # Close the program as its close box would; it must end cleanly.
    close_and_wait "$main" "$app"
    app=""
}

main=$(wait_window --name '^Twinmere - The simplest backup tool!!!$') ||
    fail "no main window titled 'Twinmere - The simplest backup tool!!!' appeared"
step "adding a profile, running it and opening its log"
walk_through "$main"

echo "== package test passed"
if [ ${#skipped[@]} -gt 0 ]; then
    echo "skipped:"
    printf '  - %s\n' "${skipped[@]}"
fi
