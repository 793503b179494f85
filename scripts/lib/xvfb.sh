# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that drive the real program on a private X server.
# Run from the repository's root.

# Starts Xvfb on the first free display from FIRST (":94" or "94"), exports
# DISPLAY, sets xvfb to its process id and waits until it answers.
start_xvfb() {
    local n=${1#:}
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    kill "$xvfb" 2>/dev/null || true
    echo "Xvfb did not start on :$n" >&2
    return 1
}

# Closes WINDOW as its close box would and waits for the program PID to end
# with status 0. Anything else goes to the calling script's fail.
close_and_wait() {
    local window=$1 pid=$2 status=0
    scripts/close-window.py "$window" || fail "cannot ask the main window to close"
    for _ in $(seq 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" || status=$?
            [ "$status" -eq 0 ] || fail "the program ended with status $status"
            return 0
        fi
        sleep 0.1
    done
    fail "the program did not end when its main window closed"
}

# Waits up to 20 s for a visible window matching the `xdotool search` options
# given, and prints its id. Status 1 on time-out, or as soon as the program
# whose id is in $app has ended.
wait_window() {
    local id
    for _ in $(seq 200); do
        id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        [ -z "${app:-}" ] || kill -0 "$app" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Waits up to 20 s until no visible window matches the options given;
# status 1 if one still does.
wait_gone() {
    for _ in $(seq 200); do
        xdotool search --onlyvisible "$@" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# Prints a fresh work folder: SHOT_WORK when it is set (emptied first, so that
# the paths the windows show are the same from one run to the next and two
# runs' screenshots can be compared pixel by pixel), else a new temporary one.
work_folder() {
    if [ -n "${SHOT_WORK:-}" ]; then
        rm -rf "$SHOT_WORK"
        mkdir -p "$SHOT_WORK"
        (cd "$SHOT_WORK" && pwd)
    else
        mktemp -d "$@"
    fi
}
