#!/usr/bin/env bash
# Builds the Debian package, installs it with apt as a user would, checks what
# it installed, and starts the installed program from its menu entry's command
# on a private X server, as an ordinary user with a fresh home. It takes a
# screenshot; when the main window is there it then adds a profile, runs it and
# opens the log through the Log button, and checks the log record.
#
# Usage: scripts/package-test.sh [OUT_DIR]     (default build-pkg/package-test)
# Runs as root or with sudo. The package is removed again at the end unless
# KEEP_INSTALLED=1. TWINMERE_DISPLAY picks the X display (default :94).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=$repo/build-pkg
out=$(realpath -m "${1:-$build/package-test}")
display=${TWINMERE_DISPLAY:-:94}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

skipped=()
step() { echo "== $*"; }
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

scripts/install-deps.sh test
if ! command -v desktop-file-validate >/dev/null; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        desktop-file-utils >/dev/null || true
fi
mkdir -p "$out"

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

step "starting it on display $display"
home=$(mktemp -d /tmp/twinmere-user.XXXXXX)
mkdir -p "$home/bin" "$home/runtime" "$home/.config" "$home/.local/share"
chmod 700 "$home/runtime"
# Stands in for the desktop's opener, keeping a copy of what it was asked to open.
cat >"$home/bin/xdg-open" <<'OPENER'
#!/bin/sh
f=$1
case $f in file://*) f=${f#file://} ;; esac
cp "$f" "$HOME/opened-file"
OPENER
chmod +x "$home/bin/xdg-open"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    # An installed program runs as a user who cannot write to /usr/bin.
    chown -R 65534:65534 "$home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
cleanup() {
    if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$home"
    cleanup_package
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

(cd "$home" && exec "${as_user[@]}" env -i HOME="$home" PATH="$home/bin:/usr/bin:/bin" \
    DISPLAY="$display" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 "${command[@]}") >"$out/twinmere.out" 2>&1 &
app=$!

# Waits up to 20 s for a visible window matching `xdotool search` options;
# prints its id.
wait_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$app" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}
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

walk_through() {
    local main=$1 source=$home/source target=$home/target editor preview box
    mkdir -p "$source" "$target"
    echo "kept alike" >"$source/twinmere-walk.txt"
    [ ${#as_user[@]} -eq 0 ] || chown -R 65534:65534 "$source" "$target"
    xdotool windowfocus --sync "$main"

    press "$main" 90 156  # New
    editor=$(wait_window --name '^Backup Profile Definition$') || fail "New opened no editor"
    xdotool windowfocus --sync "$editor"
    press "$editor" 232 53 # source box
    xdotool type --delay 20 "$source"
    press "$editor" 232 84 # target box
    xdotool type --delay 20 "$target"
    press "$editor" 119 232 # OK
    import -window root "$out/walk-1-profile-added.png"

    press "$main" 295 135 # the new profile's line, then tick it
    xdotool key space
    press "$main" 104 310 # Go !
    preview=$(wait_window --name '^Go!Go!Go!$') || fail "Go opened no preview"
    import -window root "$out/walk-2-preview.png"
    press "$preview" 209 448 # Begin
    box=$(wait_window --name '^Twinmere$') || fail "the run did not finish"
    xdotool windowfocus --sync "$box"
    xdotool key Return
    [ -f "$target/twinmere-walk.txt" ] || fail "the run did not copy the file"

    press "$main" 513 183 # Log
    for _ in $(seq 50); do [ -f "$home/opened-file" ] && break; sleep 0.2; done
    [ -f "$home/opened-file" ] || fail "the Log button opened nothing"
    cp "$home/opened-file" "$out/opened-log.txt"
    grep -q "twinmere-walk.txt" "$out/opened-log.txt" || fail "the log has no record of the run"
    echo "   log record found: $out/opened-log.txt"
}

main=$(xdotool search --onlyvisible --name '^Twinmere - The simplest backup tool!!!$' | head -1) || true
if [ -n "$main" ]; then
    step "adding a profile, running it and opening its log"
    walk_through "$main"
else
    skipped+=("the add-profile / run / log walk-through: no main window titled 'Twinmere - The simplest backup tool!!!' appeared")
fi

echo "== package test passed"
if [ ${#skipped[@]} -gt 0 ]; then
    echo "skipped:"
    printf '  - %s\n' "${skipped[@]}"
fi
