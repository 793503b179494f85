#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the two Debian packages of one build with Debian's hardening flags,
# twinmere-cli (the command line) and twinmere (the windows, depending on
# twinmere-cli), and checks them with lintian, pedantic tags included (no
# error, no warning, no pedantic tag but those listed below as not worth
# mending). It checks that twinmere-cli pulls no QtGui or QtWidgets, installs
# twinmere-cli alone and then both with apt as a user would, and checks what
# they installed: the AppStream metadata (appstreamcli validate --pedantic),
# the manual pages (man and groff, without a warning) and the shell
# completion (bash, zsh, fish). Then it starts the installed program from its
# menu entry's command on a private X server, as an ordinary user with a
# fresh home. With real clicks and keys (xdotool), it adds a profile through
# New, ticks it, runs it with Go and Begin, answers "Backup Finished!",
# presses Log and checks that the file handed to the desktop's opener (a
# stand-in xdg-open) is the run's record in the per-user state folder, checks
# that completion offers the new profile's number, and closes the program.
# On the way it takes the AppStream screenshots, the main window and the
# preview, into OUT_DIR/screenshots (UPDATE_SCREENSHOTS=1 also copies them to
# data/screenshots). At the end it purges both packages and checks that
# nothing they installed is left.
#
# Usage: scripts/package-test.sh [OUT_DIR]     (default build-pkg/package-test)
# Runs as root or with sudo. The packages are removed again at the end unless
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
# The checkers: of the package, the menu entry, the AppStream metadata and the
# manual pages, and the three shells whose completion is tried.
checkers=(lintian desktop-file-utils appstream man-db groff bash-completion zsh fish)
missing=()
for p in "${checkers[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi
mkdir -p "$out" "$out/screenshots"
rm -f "$out"/*.png "$out"/screenshots/*.png "$out/opened-log.txt"

step "building the packages"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTWINMERE_DEBIAN_BUILD_FLAGS=ON \
    -DTWINMERE_BUILD_TESTS=OFF -DTWINMERE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2
rm -f "$build"/twinmere_*.deb "$build"/twinmere-cli_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/twinmere_*.deb)
cli_deb=$(ls "$build"/twinmere-cli_*.deb)
for d in "$cli_deb" "$deb"; do
    dpkg-deb --field "$d" Package Source Version Architecture Maintainer Homepage Depends \
        Recommends Suggests | sed 's/^/   /'
    echo
done
version=$(dpkg-deb --field "$deb" Version)
[ "$(dpkg-deb --field "$cli_deb" Version)" = "$version" ] || fail "the two packages' versions differ"
depends=$(dpkg-deb --field "$deb" Depends)
cli_depends=$(dpkg-deb --field "$cli_deb" Depends)
[[ $depends == *libqt6widgets6* ]] || fail "twinmere does not depend on QtWidgets"
[[ ", $depends," == *", twinmere-cli (= $version),"* ]] ||
    fail "twinmere does not depend on twinmere-cli (= $version): $depends"
[[ $cli_depends == *libqt6core6* ]] || fail "twinmere-cli does not depend on QtCore"
cli_files=$(dpkg-deb -c "$cli_deb")
gui_files=$(dpkg-deb -c "$deb")
grep -q ' \./usr/bin/twinmere-cli$' <<<"$cli_files" || fail "twinmere-cli has no program"
grep -q ' \./usr/bin/twinmere$' <<<"$gui_files" || fail "twinmere has no program"
if grep -q 'twinmere-cli' <<<"$gui_files"; then fail "twinmere holds twinmere-cli's files"; fi

step "checking that twinmere-cli pulls no QtGui or QtWidgets"
# Neither the program itself nor anything its dependencies pull, recursively.
cli_tree=$(mktemp -d /tmp/twinmere-cli-tree.XXXXXX)
dpkg-deb -x "$cli_deb" "$cli_tree"
needed=$(readelf -d "$cli_tree/usr/bin/twinmere-cli" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
rm -rf "$cli_tree"
echo "   twinmere-cli needs: $(echo $needed)"
if grep -q 'libQt6\(Gui\|Widgets\)' <<<"$needed"; then fail "twinmere-cli links QtGui or QtWidgets"; fi
read -ra cli_packages <<<"$(sed 's/([^)]*)//g; s/|/,/g; s/,/ /g' <<<"$cli_depends")"
pulled=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${cli_packages[@]}" 2>/dev/null | grep -v '^ ' | sort -u)
echo "   twinmere-cli pulls $(wc -l <<<"$pulled") packages"
if grep -qx 'libqt6gui6\|libqt6widgets6\|libqt6gui6t64\|libqt6widgets6t64' <<<"$pulled"; then
    fail "twinmere-cli's dependencies pull QtGui or QtWidgets"
fi

step "checking the packages with lintian (pedantic)"
# Errors, warnings and pedantic tags fail the test, but for the pedantic tags
# listed here, each judged not worth mending (none at present; informational
# tags are shown, such as binary-has-unneeded-section for the .comment
# section the compiler writes).
accepted_pedantic=()
lintian_status=0
lintian --pedantic --display-info --fail-on error,warning "$cli_deb" "$deb" >"$out/lintian.txt" 2>&1 ||
    lintian_status=$?
grep -v '^running with root privileges' "$out/lintian.txt" | sed 's/^/   /' || true
if [ "$lintian_status" -ne 0 ] || grep -q '^[EW]: ' "$out/lintian.txt"; then
    fail "lintian reports errors or warnings, or failed (status $lintian_status)"
fi
while read -r tag; do
    [ -n "$tag" ] || continue
    printf '%s\n' "${accepted_pedantic[@]}" | grep -qx "$tag" || fail "lintian's pedantic tag $tag"
done < <(sed -n 's/^P: [^ ]*: \([^ ]*\).*/\1/p' "$out/lintian.txt" | sort -u)
echo "   lintian: no error, no warning, no pedantic tag to mend"

step "installing twinmere-cli alone with apt"
# Both are removed at the end, whatever happens, unless KEEP_INSTALLED=1.
cleanup_package() {
    if [ "${KEEP_INSTALLED:-0}" != 1 ]; then
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq twinmere twinmere-cli \
            >/dev/null 2>&1 || true
    fi
}
trap cleanup_package EXIT
# From a system without either (an older single twinmere package held both programs).
$sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq twinmere twinmere-cli >/dev/null 2>&1 || true
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$cli_deb" >/dev/null
if [ "$(dpkg-query -W -f='${Status}' twinmere 2>/dev/null || true)" = "install ok installed" ]; then
    fail "installing twinmere-cli installed twinmere too"
fi
twinmere-cli --version || fail "the installed twinmere-cli does not start"
cli_home=$(mktemp -d /tmp/twinmere-cli-home.XXXXXX)
mkdir -p "$cli_home/s" "$cli_home/t" && echo new >"$cli_home/s/a.txt" && echo old >"$cli_home/t/gone.txt"
HOME=$cli_home XDG_CONFIG_HOME=$cli_home/config XDG_STATE_HOME=$cli_home/state \
    twinmere-cli run -n --pair "$cli_home/s" "$cli_home/t" --max-delete 0 | sed 's/^/   /'
HOME=$cli_home XDG_CONFIG_HOME=$cli_home/config XDG_STATE_HOME=$cli_home/state \
    twinmere-cli run --quiet --pair "$cli_home/s" "$cli_home/t" 0000 ||
    fail "the installed twinmere-cli did not run a pair"
[ -e "$cli_home/t/a.txt" ] && [ ! -e "$cli_home/t/gone.txt" ] || fail "twinmere-cli's run did not mirror"
rm -rf "$cli_home"

step "installing both with apt"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$cli_deb" "$deb" >/dev/null
installed_files=$( (dpkg -L twinmere; dpkg -L twinmere-cli) | sort -u)

step "checking the installed files"
# The menu entry and the metadata are named by the application's id.
metainfo=$(dpkg -L twinmere | grep '^/usr/share/metainfo/.*\.metainfo\.xml$') ||
    fail "the package has no AppStream metadata"
app_id=$(basename "$metainfo" .metainfo.xml)
desktop=/usr/share/applications/$app_id.desktop
doc=/usr/share/doc/twinmere
for f in /usr/bin/twinmere /usr/bin/twinmere-cli "$desktop" "$metainfo" \
    /usr/share/icons/hicolor/scalable/apps/twinmere.svg \
    /usr/share/man/man1/twinmere.1.gz /usr/share/man/man1/twinmere-cli.1.gz \
    "$doc/README.md" "$doc/copyright" "$doc/changelog.gz" \
    "$doc-cli/README.md" "$doc-cli/copyright" "$doc-cli/changelog.gz" /usr/share/common-licenses/GPL-3 \
    /usr/share/bash-completion/completions/twinmere-cli \
    /usr/share/zsh/vendor-completions/_twinmere-cli \
    /usr/share/fish/vendor_completions.d/twinmere-cli.fish; do
    [ -e "$f" ] || fail "$f is missing"
done
for size in 16 24 32 48 64 128 256; do
    icon=/usr/share/icons/hicolor/${size}x${size}/apps/twinmere.png
    [ -e "$icon" ] || fail "$icon is missing"
    identify -format '%w x %h\n' "$icon" | grep -qx "$size x $size" || fail "$icon is not $size px"
done
grep -q '<svg' /usr/share/icons/hicolor/scalable/apps/twinmere.svg || fail "the scalable icon is no SVG"
grep -q '^License: GPL-3+$' "$doc/copyright" || fail "the copyright file names no GPL-3+"
for p in twinmere twinmere-cli; do
    dpkg -L "$p" | while read -r f; do if [ -f "$f" ]; then echo "   $p: $f"; fi; done
done
twinmere-cli --help >/dev/null || fail "twinmere-cli does not start"
grep -qx 'Icon=twinmere' "$desktop" || fail "the menu entry names no icon"
desktop-file-validate "$desktop" || fail "the menu entry is not valid"

step "checking the AppStream metadata"
grep -qF "<id>$app_id</id>" "$metainfo" || fail "the metadata's id is not $app_id"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metadata does not launch $app_id.desktop"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metadata has no release $version"
grep -qF "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" ||
    fail "the metadata names no project licence GPL-3.0-or-later"
[ "$(grep -c '<screenshot[ >]' "$metainfo")" -eq 2 ] || fail "the metadata has not two screenshots"
# Pedantic: its one remark, cid-contains-uppercase-letter, is the id's
# "Twinmere" (the program's name, as in org.gnome.Nautilus), kept: the id
# names the menu entry and the metadata, and the desktop knows it by it.
appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli finds the metadata invalid"
# The package's tree as a whole: the metadata with the menu entry it names.
tree=$(mktemp -d /tmp/twinmere-tree.XXXXXX)
dpkg-deb -x "$deb" "$tree"
appstreamcli validate-tree --no-net "$tree" || { rm -rf "$tree"; fail "appstreamcli finds the tree invalid"; }
rm -rf "$tree"

step "checking the manual pages"
for page in twinmere twinmere-cli; do
    file=/usr/share/man/man1/$page.1.gz
    [ "$(man -w "$page")" = "$file" ] || fail "man does not find $page(1) at $file"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$warnings"; fail "man warns about $page(1)"; }
    warnings=$(zcat "$file" | groff -ww -z -man 2>&1)
    [ -z "$warnings" ] || { echo "$warnings"; fail "groff warns about $page(1)"; }
    sections=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null | grep -c '^[A-Z]')
    echo "   $page(1): $sections headings, no warning"
done
for heading in SUBCOMMANDS OPTIONS 'EXIT STATUS' FILES EXAMPLES; do
    MANWIDTH=80 man -l /usr/share/man/man1/twinmere-cli.1.gz 2>/dev/null | grep -qx "$heading" ||
        fail "twinmere-cli(1) has no $heading"
done
MANWIDTH=200 man -l /usr/share/man/man1/twinmere-cli.1.gz 2>/dev/null |
    grep -q '^ *[0-9*,/ ]\+ [0-9*,/ ]\+ \* \* \* twinmere-cli run' || fail "twinmere-cli(1) has no crontab line"

step "checking shell completion"
# A bash script printing, one per line, what completion offers for the last
# of its arguments, the words typed so far (COMP_WORDS, COMP_CWORD); the
# completion is loaded on demand, as bash-completion loads it for a user.
bash_completion_probe='
    source /usr/share/bash-completion/bash_completion
    _completion_loader twinmere-cli
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    read -r -a binding <<<"$(complete -p twinmere-cli)"
    for ((i = 0; i < ${#binding[@]}; i++)); do [ "${binding[i]}" = -F ] && func=${binding[i + 1]}; done
    "$func" twinmere-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"'
bash_complete() { bash --norc --noprofile -c "$bash_completion_probe" bash "$@"; }
bash --norc --noprofile -c 'source /usr/share/bash-completion/bash_completion
    source /usr/share/bash-completion/completions/twinmere-cli
    complete -p twinmere-cli' | sed 's/^/   bash: /' ||
    fail "sourcing the bash completion defines none for twinmere-cli"
offered=$(bash_complete twinmere-cli "" | sort | tr '\n' ' ')
echo "   bash: twinmere-cli <Tab> offers: $offered"
for word in list plan run undo; do
    [[ " $offered " == *" $word "* ]] || fail "bash completion does not offer $word"
done
[ "$(bash_complete twinmere-cli run --mode "" | sort | tr '\n' ' ')" = "backup synchronize " ] ||
    fail "bash completion does not offer the modes after --mode"
zsh -n /usr/share/zsh/vendor-completions/_twinmere-cli || fail "the zsh completion does not parse"
zsh -f -c 'autoload -U compinit && compinit -u -D
    [[ ${_comps[twinmere-cli]} == _twinmere-cli ]]' || fail "zsh's compinit does not find _twinmere-cli"
echo "   zsh: compinit binds _twinmere-cli"
fish --no-execute /usr/share/fish/vendor_completions.d/twinmere-cli.fish ||
    fail "the fish completion does not parse"
fish_home=$(mktemp -d /tmp/twinmere-fish.XXXXXX)
offered=$(HOME=$fish_home fish -c 'complete -C "twinmere-cli "' | cut -f1 | sort | tr '\n' ' ')
rm -rf "$fish_home"
echo "   fish: twinmere-cli <Tab> offers: $offered"
[ "$offered" = "list plan run undo " ] || fail "fish completion does not offer the subcommands"

# The menu entry's command, without its field codes.
read -ra command <<<"$(sed -n 's/^Exec=//p' "$desktop" | head -1 | sed 's/ *%[A-Za-z]//g')"
[ ${#command[@]} -gt 0 ] || fail "the menu entry has no command"
echo "   menu command: ${command[*]}"

step "starting it on a private X server"
home=$(mktemp -d /tmp/twinmere-user.XXXXXX)
mkdir -p "$home/bin" "$home/runtime" "$home/.config" "$home/.local/share" "$home/.local/state"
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
        XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 "$@"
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
    local main=$1 source=$home/source target=$home/target editor preview box opened log
    # One log for the windows, twinmere-cli and Log, in the per-user state folder.
    local state_log=$home/.local/state/Twinmere/Twinmere.log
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
    (as_user_env twinmere-cli list) | grep -F "$source" | grep -qF "$target" ||
        fail "the new profile was not stored"
    (as_user_env twinmere-cli list) | awk '{ print $1 }' | grep -qx 1 ||
        fail "twinmere-cli list does not number the new profile 1"
    # Completion offers the stored profile's number, read from twinmere-cli list.
    local offered
    offered=$( (as_user_env bash --norc --noprofile -c "$bash_completion_probe" bash twinmere-cli run "") |
        grep -x '[0-9][0-9]*' | tr '\n' ' ')
    echo "   bash: twinmere-cli run <Tab> offers the profile numbers: $offered"
    [ "$offered" = "1 " ] || fail "bash completion does not offer stored profile 1"
    offered=$( (as_user_env fish -c 'complete -C "twinmere-cli plan "') | cut -f1 | grep -x '[0-9][0-9]*' | tr '\n' ' ')
    echo "   fish: twinmere-cli plan <Tab> offers the profile numbers: $offered"
    [ "$offered" = "1 " ] || fail "fish completion does not offer stored profile 1"

    # Tick it: the check box of List1's first row (List1 at 157, 127).
    xdotool mousemove --window "$main" 168 134 click 1
    sleep 0.3
    import -window root "$out/walk-2-profile-ticked.png"
    # AppStream's first screenshot: the main window, a profile ticked; the
    # pointer is moved off the window first, so no button shows it.
    xdotool mousemove 0 0
    sleep 0.5
    import -window "$main" "$out/screenshots/main-window.png"
    press "$main" 104 310 # Go ! (go1/go2 at 54, 291)
    preview=$(wait_window --name '^Go!Go!Go!$') || fail "Go opened no preview"
    sleep 0.5
    import -window root "$out/walk-3-preview.png"
    import -window "$preview" "$out/screenshots/preview.png"  # AppStream's second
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
    # /usr/bin cannot be written by a user: the log lives in the per-user state folder.
    [ "$opened" = "file://$state_log" ] || fail "Log opened $opened, not file://$state_log"
    log=$state_log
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

step "the AppStream screenshots"
for shot in main-window preview; do
    echo "   $out/screenshots/$shot.png: $(identify -format '%w x %h' "$out/screenshots/$shot.png")," \
        "kept: $(identify -format '%w x %h' "data/screenshots/$shot.png")"
    if [ "${UPDATE_SCREENSHOTS:-0}" = 1 ]; then cp "$out/screenshots/$shot.png" data/screenshots/; fi
done

step "purging both packages"
if [ "${KEEP_INSTALLED:-0}" != 1 ]; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq twinmere twinmere-cli >/dev/null
    for p in twinmere twinmere-cli; do
        status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
        [ -z "$status" ] || [ "$status" = "unknown ok not-installed" ] ||
            fail "$p is still known to dpkg: $status"
    done
    left=""
    while read -r f; do
        # Folders other packages share (/usr/share/man/man1 ...) stay.
        if [ -e "$f" ] && ! [ -d "$f" ]; then left+="$f"$'\n'; fi
        if [ -d "$f" ] && [[ $f == */twinmere* ]]; then left+="$f"$'\n'; fi
    done <<<"$installed_files"
    [ -z "$left" ] || { printf '%s' "$left"; fail "the purge left files behind"; }
    echo "   nothing left of $(wc -l <<<"$installed_files") paths"
fi

echo "== package test passed"
if [ ${#skipped[@]} -gt 0 ]; then
    echo "skipped:"
    printf '  - %s\n' "${skipped[@]}"
fi
