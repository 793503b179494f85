#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Twinmere against rsync with the target on a NAS mounted over sshfs: a folder
# of this machine served by an sshd of our own on a loopback port, reached
# through bench/delay_forwarder.py (each chunk held back by half the round
# trip each way), at round trips of 0, 2.5 and 10 ms. Rows: the plan
# (twinmere-cli plan, the same comparison with its read-ahead pool full from
# the start, rsync -an --delete on the mount, rsync -an --delete over
# ssh with rsync at the far end), then the run (twinmere-cli run --no-backup,
# rsync -a --delete on the mount, the target laid out afresh on the server
# before each round), and at 2.5 ms a first backup into an empty folder
# (the same two commands). The mount is made afresh before every timed command, so
# each one starts with sshfs's folder cache empty, as the first run after
# mounting does; the server's own disk is in the page cache. Then
# scripts/share_check.sh checks a whole run and a killed one over the mount.
# Prints one table, in bench/run.sh's format, and keeps it in
# bench/RESULTS.md between the share markers.
#
# Usage: bench/share.sh            (bench/run.sh calls it when SHARE=1)
# Environment: BUILD_DIR (default build), BENCH_DIR (default /var/tmp),
# RUNS_SHARE (rounds, default 3), SHARE_RTTS (default "0 2.5 10"), SEED
# (default 1), SHARE_RUN_SMALL_AT (the round trip from which the run rows use
# the smaller tree, default 2.5: about 13 minutes in all; the table in
# bench/RESULTS.md was made with 10, about 20), SHARE_FIRST_RTTS (the round
# trips with a first-backup row, default 2.5: about 4 minutes more),
# SHARE_CHECK (default 1: run the check too).
# Installs openssh-server and sshfs (scripts/install-deps.sh bench), which
# takes fuse away; scripts/install-deps.sh test puts it back.
# The cmd_NAME arrays are read through namerefs in rounds().
# shellcheck disable=SC2034
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

build=${BUILD_DIR:-$repo/build}
runs=${RUNS_SHARE:-3}
rtts=${SHARE_RTTS:-0 2.5 10}
seed=${SEED:-1}
small_at=${SHARE_RUN_SMALL_AT:-2.5}
first_rtts=${SHARE_FIRST_RTTS:-2.5}
load_start=$(cut -d" " -f1-3 /proc/loadavg)

scripts/install-deps.sh bench
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target twinmere-cli twinmere-bench-gen twinmere-bench-measure \
    twinmere-bench-share >/dev/null
cli=$build/src/cli/twinmere-cli
full=$build/bench/twinmere-bench-share
gen=$build/bench/twinmere-bench-gen
meter=$build/bench/twinmere-bench-measure

# shellcheck source=scripts/lib/share.sh
. scripts/lib/share.sh
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/twinmere-share-bench.XXXXXX")
cleanup() {
    share_stop
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export XDG_STATE_HOME=$work/state
rows=$work/rows.tsv
: >"$rows"
log() { echo "[$(date +%T)] $*" >&2; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
row() { printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$rows"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

share_start "$work"
served=$work/served mnt=$work/mnt
mkdir -p "$served"
# The generated trees hold links whose targets climb with "..", which sshfs
# by default refuses to read (contain_symlinks); a NAS of backups mounted
# for this work takes them as they are.
mount_opts=no_contain_symlinks
remount() {
    share_unmount "$mnt"
    share_mount "$served" "$mnt" "$mount_opts"
}

# rounds N NAME...: N interleaved rounds of each cmd_NAME, prep_NAME before
# each (untimed); walls and peak RSS left in $work/NAME.{wall,rss}. No
# warm-up round: each command starts from a fresh mount anyway.
rounds() {
    local n=$1; shift
    local r name out wall rss rc
    for name in "$@"; do : >"$work/$name.wall"; : >"$work/$name.rss"; done
    for ((r = 0; r < n; r++)); do
        for name in "$@"; do
            if declare -F "prep_$name" >/dev/null; then "prep_$name"; fi
            local -n cmd="cmd_$name"
            out=$("$meter" "${cmd[@]}" 2>"$work/$name.err")
            read -r wall rss rc <<<"$out"
            if [ "$rc" != 0 ]; then
                tail "$work/$name.err" >&2
                echo "share.sh: $name exited with $rc" >&2
                exit 1
            fi
            echo "$wall" >>"$work/$name.wall"
            echo "$rss" >>"$work/$name.rss"
        done
    done
}
walls() { paste -sd' ' "$work/$1.wall"; }
med_wall() { median <"$work/$1.wall"; }
max_rss() { sort -n "$work/$1.rss" | tail -1; }

# lay_tree FILES FOLDERS: the pair in $work/trees (source local, the pristine
# target beside it), expect = the entries of its plan.
lay_tree() {
    rm -rf "$work/trees"
    "$gen" tree "$seed" "$1" "$2" "$work/trees" >"$work/gen.txt"
    # sshfs cannot set the time of a link that points nowhere (it follows
    # the link), so neither tool can finish such a copy there: the dangling
    # links go, and the plan is counted on the local pair instead.
    find "$work/trees" -xtype l -delete
    expect=$("$cli" plan --pair "$work/trees/src" "$work/trees/tgt" 0000 | wc -l)
    tree_label="$(printf "%'d" "$1") / $(printf "%'d" "$2")"
}
fresh_target() {
    rm -rf "$served/tgt"
    cp -a "$work/trees/tgt" "$served/tgt"
}
src=$work/trees/src
remote="$share_user@127.0.0.1:$served/tgt/"

plan_rows() {
    local rtt=$1 got
    fresh_target
    remount
    got=$("$cli" plan --pair "$src" "$mnt/tgt" 0000 | wc -l)
    if [ "$got" != "$expect" ]; then
        echo "share.sh: the plan over the mount has $got entries, the generator made $expect differences" >&2
        exit 1
    fi
    prep_tw() { remount; }
    prep_full() { remount; }
    prep_rsmnt() { remount; }
    cmd_tw=("$cli" plan --pair "$src" "$mnt/tgt" 0000)
    # The same comparison with all sixteen readers from the first listing:
    # what the pool could do if it knew the share's round trip in advance.
    cmd_full=("$full" "$src" "$mnt/tgt" 0 full)
    cmd_rsmnt=(rsync -an --delete "$src/" "$mnt/tgt/")
    cmd_rsssh=(rsync -an --delete -e "$ssh_cmd" "$src/" "$remote")
    log "plan at $rtt ms: $runs rounds"
    rounds "$runs" tw full rsmnt rsssh
    local tw fl rm rs
    tw=$(med_wall tw) fl=$(med_wall full) rm=$(med_wall rsmnt) rs=$(med_wall rsssh)
    local section="plan, sshfs at $rtt ms round trip"
    row "$section" "$tree_label" "twinmere-cli plan --pair S M/T 0000" "$tw" "$(walls tw)" "$(max_rss tw)" "$expect entries; $(ratio "$tw" "$rm") x rsync on the mount, $(ratio "$tw" "$rs") x rsync over ssh, $(ratio "$tw" "$fl") x the pool full from the start"
    row "$section" "$tree_label" "plan, pool full from the start (bench/share_plan.cpp)" "$fl" "$(walls full)" "$(max_rss full)" "$(ratio "$fl" "$rm") x rsync on the mount"
    row "$section" "$tree_label" "rsync -an --delete S/ M/T/" "$rm" "$(walls rsmnt)" "$(max_rss rsmnt)" "1.00 x rsync on the mount"
    row "$section" "$tree_label" "rsync -an --delete -e ssh S/ host:T/" "$rs" "$(walls rsssh)" "$(max_rss rsssh)" "rsync at the far end; connection and login included; $(ratio "$rs" "$rm") x rsync on the mount"
}

# checked_run WHAT: one untimed run over the mount, which must succeed and
# leave nothing for the next plan to do.
checked_run() {
    local got
    "$cli" run --quiet --pair "$src" "$mnt/tgt" 0000 --no-backup --backup-dir "$work/bk" --log "$work/run.log" \
        >/dev/null 2>"$work/check.err" ||
        { cat "$work/check.err" >&2; echo "share.sh: $1 over the mount failed" >&2; exit 1; }
    got=$("$cli" plan --pair "$src" "$served/tgt" 0000 | wc -l)
    if [ "$got" != 0 ]; then
        echo "share.sh: after $1 over the mount, the plan still has $got entries" >&2
        exit 1
    fi
}

# timed_runs TW RS SECTION WHAT: rounds of cmd_TW (the run) and cmd_RS
# (rsync), and their two rows.
timed_runs() {
    local tw rs
    rounds "$runs" "$1" "$2"
    tw=$(med_wall "$1") rs=$(med_wall "$2")
    row "$3" "$tree_label" "twinmere-cli run --pair S M/T 0000 --no-backup" "$tw" "$(walls "$1")" "$(max_rss "$1")" "$4 (checked: the next plan is empty); $(ratio "$tw" "$rs") x rsync"
    row "$3" "$tree_label" "rsync -a --delete S/ M/T/" "$rs" "$(walls "$2")" "$(max_rss "$2")" "1.00 x rsync"
}

run_rows() {
    local rtt=$1
    fresh_target
    remount
    checked_run "the run"
    prep_twrun() { fresh_target; remount; }
    prep_rsrun() { fresh_target; remount; }
    cmd_twrun=("$cli" run --quiet --pair "$src" "$mnt/tgt" 0000 --no-backup --backup-dir "$work/bk"
        --log "$work/run.log")
    cmd_rsrun=(rsync -a --delete "$src/" "$mnt/tgt/")
    log "run at $rtt ms ($tree_label): $runs rounds"
    timed_runs twrun rsrun "run, sshfs at $rtt ms round trip" "$expect entries carried out"
}

# The first backup onto the share: the target an empty folder, so every
# folder is a New Folder entry and every file in it is made beside the
# others; on a tree of its own, a twentieth of the plan rows'.
first_rows() {
    local rtt=$1
    empty_target() { rm -rf "$served/tgt"; mkdir "$served/tgt"; remount; }
    empty_target
    checked_run "the first backup"
    prep_twfirst() { empty_target; }
    prep_rsfirst() { empty_target; }
    cmd_twfirst=("${cmd_twrun[@]}")
    cmd_rsfirst=(rsync -a --delete "$src/" "$mnt/tgt/")
    log "first backup at $rtt ms ($tree_label): $runs rounds"
    timed_runs twfirst rsfirst "first backup into an empty folder, sshfs at $rtt ms round trip" \
        "every item new"
}

big=1
lay_tree 20000 2000
for rtt in $rtts; do
    fwd_start "$rtt"
    # Every plan row compares the whole tree.
    [ "$big" = 1 ] || lay_tree 20000 2000
    big=1
    plan_rows "$rtt"
    if awk -v a="$rtt" -v b="$small_at" 'BEGIN {exit !(a >= b)}'; then
        # Carrying out ~1,000 entries one round trip at a time: a tenth of
        # the tree keeps the rounds within minutes.
        lay_tree 2000 200
        big=0
    fi
    run_rows "$rtt"
    if [[ " $first_rtts " == *" $rtt "* ]]; then
        lay_tree 1000 100
        big=0
        first_rows "$rtt"
    fi
    share_unmount "$mnt"
    fwd_stop
done

table() {
    echo "| Section | Files / folders | Command | Median wall (s) | Rounds (s) | Peak RSS (MB) | Against the targets |"
    echo "|---|---|---|---:|---|---:|---|"
    while IFS=$'\t' read -r section size tool wall rounds rss note; do
        [ "$rss" != "-" ] && rss=$(awk -v k="$rss" 'BEGIN {printf "%.1f", k / 1024}')
        echo "| $section | $size | \`$tool\` | $wall | $rounds | $rss | $note |"
    done <"$rows"
}
machine() {
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ' (with local changes)')"
    echo "- CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), nproc $(nproc); kernel $(uname -sr)"
    echo "- $(sshfs --version 2>&1 | grep -m1 'SSHFS version'), $(ssh -V 2>&1); the mount: sshfs defaults but $mount_opts, made afresh before every timed command; S is a local folder, M the mount, T the target in it"
    echo "- Load average when the run began: $load_start; when it ended: $(cut -d" " -f1-3 /proc/loadavg) (the 2 cores are shared with other work)"
    echo "- Rounds: $runs of each command, interleaved, no warm-up; the run rows lay the target out afresh on the server before each round"
}
out=$work/table.md
{ table; echo; machine; } >"$out"
cat "$out"

results=$repo/bench/RESULTS.md
begin='<!-- share:begin (written by bench/share.sh) -->'
end='<!-- share:end -->'
if grep -qF "$begin" "$results"; then
    awk -v b="$begin" -v e="$end" -v f="$out" '
        $0 == b {print; while ((getline line < f) > 0) print line; skip = 1; next}
        $0 == e {skip = 0}
        !skip {print}' "$results" >"$work/results.md"
    cp "$work/results.md" "$results"
else
    { echo; echo "## Over a network share (sshfs)"; echo; echo "$begin"; cat "$out"; echo "$end"; } >>"$results"
fi
log "table written to bench/RESULTS.md"

if [ "${SHARE_CHECK:-1}" = 1 ]; then
    share_stop
    BUILD_DIR=$build scripts/share_check.sh
fi
