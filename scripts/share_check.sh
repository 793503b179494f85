#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A Backup run whose target and backup folder lie on a NAS mounted over sshfs
# (our own sshd on a loopback port, bench/delay_forwarder.py adding a 2.5 ms
# round trip), checked from the server's side:
#   1. a whole run: exit 0, the next plan empty, no .twinmere-* temporaries
#      left, the log's record whole and the journal ended, every item the
#      target held either still there or in the backup folder;
#   2. the connection lost mid-run (the forwarder killed once the log shows
#      entries done and a large file is on its way): the source untouched,
#      the run's exit status not 0 and its standard error naming what it
#      could not do, the record ending with how the run ended; then, the
#      forwarder started again and the share mounted again, a new run
#      finishes, the next plan is empty, no temporaries are left, and no item
#      the target held before is lost.
# Prints PASS/FAIL lines; exits 1 when any check failed.
#
# Usage: scripts/share_check.sh   Environment: BUILD_DIR (default build),
# BENCH_DIR (default /var/tmp), SHARE_RTT (default 2.5, in ms), SHARE_KEEP
# (set: keep the work folder, its logs and trees, to look into a failure).
# The checks are functions called through check().
# shellcheck disable=SC2317
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
build=${BUILD_DIR:-$repo/build}
rtt=${SHARE_RTT:-2.5}

scripts/install-deps.sh bench
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target twinmere-cli twinmere-bench-gen >/dev/null
cli=$build/src/cli/twinmere-cli
gen=$build/bench/twinmere-bench-gen

# shellcheck source=scripts/lib/share.sh
. scripts/lib/share.sh
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/twinmere-share-check.XXXXXX")
run_pid=""
cleanup() {
    if [ -n "$run_pid" ]; then kill "$run_pid" 2>/dev/null || true; fi
    share_stop
    if [ -n "${SHARE_KEEP:-}" ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export XDG_STATE_HOME=$work/state
journal=$XDG_STATE_HOME/Twinmere/runs

failed=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failed=1; }
check() { # check DESCRIPTION COMMAND...
    local what=$1; shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

share_start "$work"
served=$work/served mnt=$work/mnt
mkdir -p "$served"
fwd_start "$rtt"
# See bench/share.sh: the generated links climb with "..".
mount_opts=no_contain_symlinks
share_mount "$served" "$mnt" "$mount_opts"

# A tree of 2,000 files with about 6% of the items differing (its dangling
# links taken out: sshfs cannot set a time on them), and a large file of
# 256 MiB for the run to be busy with when the connection goes.
"$gen" tree 7 2000 200 "$work/trees" >/dev/null
find "$work/trees" -xtype l -delete
src=$work/trees/src
head -c 268435456 /dev/urandom >"$src/zz-large.bin"
# The target holds an older large file, so its overwrite needs a backup too.
head -c 1048576 /dev/urandom >"$work/trees/tgt/zz-large.bin"
touch -d @1400000000 "$work/trees/tgt/zz-large.bin"

listing() { (cd "$1" && find . -mindepth 1 -printf '%P %y %s %T@ %l\n' | LC_ALL=C sort); }
# The files, links and folders a target holds, by their path below it.
items() { (cd "$1" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort); }

# nothing_lost BEFORE_ITEMS TARGET BACKUP: each item the target held is
# still there, or a Backup line of the log saved it (or a folder above it)
# into the backup folder.
saved() {
    local rel=$1
    while :; do
        grep -qF "|Backup|        |$mnt/tgt/$rel| => |" "$work/run.log" && return 0
        [[ "$rel" == */* ]] || return 1
        rel=${rel%/*}
    done
}
nothing_lost() {
    local before=$1 tgt=$2 bk=$3 rel lost=0
    while IFS= read -r rel; do
        if [ ! -e "$tgt/$rel" ] && [ ! -L "$tgt/$rel" ] && [ ! -e "$bk/$rel" ] && [ ! -L "$bk/$rel" ]; then
            if ! saved "$rel"; then
                echo "  lost: $rel" >&2
                lost=$((lost + 1))
            fi
        fi
    done <"$before"
    [ "$lost" = 0 ]
}
# Each Backup line of the log names a copy that exists (seen on the server),
# or, where a run stopped between writing the line and moving the item (the
# line comes first), an item still in its place.
backups_exist() { # backups_exist [stopped]: the second form for a log with a stopped run
    local missing=0 line from to stopped=${1:-}
    while IFS= read -r line; do
        from=${line#*|Backup|        |} from=${from%%| => |*} to=${line##*| => |} to=${to%|}
        from=${from/#$mnt/$served} to=${to/#$mnt/$served}
        if [ ! -e "$to" ] && [ ! -L "$to" ] && { [ -z "$stopped" ] || { [ ! -e "$from" ] && [ ! -L "$from" ]; }; }; then
            echo "  neither the backup copy nor the item: $to" >&2
            missing=$((missing + 1))
        fi
    done < <(log_text | grep '^|Backup|')
    [ "$missing" = 0 ]
}
no_temporaries() {
    local left
    left=$(find "$served" "$src" -name '.twinmere-*' | head -5)
    [ -z "$left" ] || { echo "  left: $left" >&2; return 1; }
}
journal_ended() {
    local left
    left=$(find "$journal" -mindepth 1 2>/dev/null | head -5)
    [ -z "$left" ] || { echo "  journal: $left" >&2; return 1; }
}
plan_empty() {
    local out rc=0
    out=$("$cli" plan --pair "$src" "$mnt/tgt" 0000 --backup-dir "$mnt/bk" 2>&1) || rc=$?
    if [ "$rc" != 0 ] || [ -n "$out" ]; then
        echo "  plan (exit $rc): $(head -3 <<<"$out")" >&2
        return 1
    fi
}
# The log's lines end in CR LF, as the windows' Log shows them.
log_text() { tr -d '\r' <"$work/run.log"; }
# The last record of the log: from its last "[date]" line to the end.
last_record() { log_text | awk '/^\[[0-9]/ {r = ""} {r = r $0 "\n"} END {printf "%s", r}'; }
record_whole() { # record_whole ENTRIES
    local rec entries
    rec=$(last_record)
    entries=$(grep -cE '^\|(New Folder|Delete Folder|New File|Delete File|Overwrite File|Update Attributes)\|' <<<"$rec" || true)
    if [ "$(tail -c 1 "$work/run.log" | od -An -c | tr -d ' ')" != '\n' ] || [ "$entries" != "$1" ] ||
        grep -qE '^\|(Not Done|Stopped|Interrupted|Ended)\|' <<<"$rec"; then
        echo "  record: $entries entry lines of $1; its end: $(tail -2 <<<"$rec")" >&2
        return 1
    fi
}
finished() { # finished N: run N exited 0 and said so
    if [ "$rc" != 0 ] || ! grep -q "Backup Finished!" "$work/run$1.out"; then
        tail -3 "$work/run$1.err" >&2
        return 1
    fi
}
source_untouched() { listing "$src" | cmp -s - "$work/src-before.txt"; }
record_ends_stopped() { last_record | tail -1 | grep -qE '^\|(Stopped|Interrupted|Ended)\|'; }
run_args=(run --pair "$src" "$mnt/tgt" 0000 --backup-dir "$mnt/bk" --log "$work/run.log")

# ---- 1. a whole run ---------------------------------------------------------
echo "== a Backup run onto the share ($rtt ms round trip), backups on the share"
cp -a "$work/trees/tgt" "$served/tgt"
items "$served/tgt" >"$work/before.txt"
listing "$src" >"$work/src-before.txt"
entries=$("$cli" plan --pair "$src" "$mnt/tgt" 0000 --backup-dir "$mnt/bk" | wc -l)
rc=0
"$cli" "${run_args[@]}" >"$work/run1.out" 2>"$work/run1.err" || rc=$?
check "the run exits 0 and says Backup Finished! ($entries entries)" \
    finished 1
check "the next plan prints nothing and exits 0" plan_empty
check "no .twinmere-* temporaries are left" no_temporaries
check "the log's record is whole: one line per entry, each backup line, no line of a stopped run" record_whole "$entries"
check "the journal ended with the run" journal_ended
check "every item the target held is still there or in the backup folder" nothing_lost "$work/before.txt" "$served/tgt" "$served/bk"
check "each backup line names a copy in the backup folder" backups_exist
check "the source is untouched" source_untouched

# ---- 2. the connection lost mid-run -----------------------------------------
echo "== the same run, the forwarder killed mid-run"
rm -rf "$served/tgt" "$served/bk"
cp -a "$work/trees/tgt" "$served/tgt"
items "$served/tgt" >"$work/before.txt"
share_unmount "$mnt"
share_mount "$served" "$mnt" "$mount_opts"
# A log of its own, so that its Backup lines name this round's backup folder.
mv "$work/run.log" "$work/run1.log"
: >"$work/run.log"
lines_before=0
"$cli" "${run_args[@]}" >"$work/run2.out" 2>"$work/run2.err" &
run_pid=$!
# Once some entries are in the log and the large file's copy has begun.
for _ in $(seq 600); do
    done_lines=$(($(wc -l <"$work/run.log") - lines_before))
    big=$(find "$served/tgt" -maxdepth 1 -name '.twinmere-*' -size +1M | head -1)
    if [ "$done_lines" -ge 20 ] && [ -n "$big" ]; then break; fi
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
done
echo "  killing the forwarder after $done_lines log lines; the large file's copy: ${big:-not seen}"
{ kill -9 "$fwd_pid" && wait "$fwd_pid"; } 2>/dev/null || true
fwd_pid=""
rc=0
for _ in $(seq 1200); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$run_pid" 2>/dev/null; then
    fail "the run ends within 120 s of losing the connection"
    kill "$run_pid" 2>/dev/null || true
fi
wait "$run_pid" || rc=$?
run_pid=""
echo "  the journal after it: $(find "$journal" -mindepth 1 | wc -l) files; temporaries on the share: $(find "$served" -name '.twinmere-*' | wc -l)"
echo "  exit status $rc; standard error ends:"
tail -4 "$work/run2.err" | sed 's/^/    /'
check "the run's exit status is not 0" test "$rc" != 0
check "its standard error says what it could not do" \
    grep -qE '^twinmere-cli: (Stopped after|.* [0-9]+ of [0-9]+ entries)' "$work/run2.err"
check "the source is untouched" source_untouched
check "the log's record ends with how the run ended" record_ends_stopped
echo "  the record ends: $(last_record | tail -1)"
check "every item the target held is still there or in the backup folder (seen on the server)" \
    nothing_lost "$work/before.txt" "$served/tgt" "$served/bk"

echo "== the forwarder started again, the share mounted again, a new run"
share_unmount "$mnt"
fwd_start "$rtt"
share_mount "$served" "$mnt" "$mount_opts"
rc=0
"$cli" "${run_args[@]}" >"$work/run3.out" 2>"$work/run3.err" || rc=$?
check "the new run exits 0 and says Backup Finished!" \
    finished 3
check "the next plan prints nothing and exits 0" plan_empty
check "no .twinmere-* temporaries are left (the killed run's removed)" no_temporaries
check "the journal ended" journal_ended
check "every item the target held is still there or in the backup folder" nothing_lost "$work/before.txt" "$served/tgt" "$served/bk"
check "each backup line names a copy in the backup folder (or, for the stopped run, an item still in place)" backups_exist stopped
check "the source is untouched" source_untouched
check "the large file arrived whole" cmp -s "$src/zz-large.bin" "$served/tgt/zz-large.bin"

if [ "$failed" = 0 ]; then echo "share_check: all PASS"; else echo "share_check: FAIL"; fi
exit "$failed"
