#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures Twinmere side by side with rsync, cp, rm and walkers of our own, in
# one run on this machine, several rounds each (median shown): from the page
# cache, and (run as root) with the page cache dropped before every timed
# command of the cold rows. Prints one table and keeps it, with the machine
# it ran on, in bench/RESULTS.md (between the bench markers; notes outside
# them are kept).
#
# Usage: bench/run.sh [--quick]     --quick: leave out the 1,000,000-file trees
# Environment: BUILD_DIR (default build), BENCH_DIR (where trees are laid out,
# default /var/tmp), RUNS_SMALL (default 7; also the preview's and the content
# comparison's rounds), RUNS_LARGE (default 3; also the cold rows' at
# 1,000,000 files), RUNS_COPY (default 9), RUNS_COLD (default 5: the cold rows'
# at 100,000 files and the cold copy's), RUNS_BACKUP (default 7: the backup
# and deletion rows), SEED (default 1), SECTIONS (default "plan cold share
# execution backups deletion content preview": the parts to run; the others show as
# skipped, so keep the default for a table meant for RESULTS.md), BASELINE_CLI
# (another build's twinmere-cli, timed in the same rounds as this one on the
# plan and backup rows, to show what a change costs), SHARE (1: then run
# bench/share.sh, the rows with the target on an sshfs mount and its check;
# it installs sshfs, which takes fuse away until scripts/install-deps.sh test).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

quick=0
[ "${1:-}" = "--quick" ] && quick=1
build=${BUILD_DIR:-$repo/build}
runs_small=${RUNS_SMALL:-7}
runs_large=${RUNS_LARGE:-3}
runs_copy=${RUNS_COPY:-9}
runs_cold=${RUNS_COLD:-5}
runs_backup=${RUNS_BACKUP:-7}
seed=${SEED:-1}
sections=" ${SECTIONS:-plan cold share execution backups deletion content preview} "
baseline=${BASELINE_CLI:-}
wanted() { [[ "$sections" == *" $1 "* ]]; }
load_start=$(cut -d" " -f1-3 /proc/loadavg)
# Dropping the page cache needs root; without it the cold rows say so.
can_drop=0
if [ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ]; then can_drop=1; fi
drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }

# sshfs only when the share rows are asked for: it takes fuse away.
if [ "${SHARE:-0}" = 1 ]; then scripts/install-deps.sh bench; else scripts/install-deps.sh bench-local; fi
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target twinmere-cli twinmere-bench-gen twinmere-bench-walk \
    twinmere-bench-pool-walk twinmere-bench-measure twinmere-bench-preview twinmere-bench-share >/dev/null
cli=$build/src/cli/twinmere-cli
gen=$build/bench/twinmere-bench-gen
walk=$build/bench/twinmere-bench-walk
pool=$build/bench/twinmere-bench-pool-walk
meter=$build/bench/twinmere-bench-measure
preview=$build/bench/twinmere-bench-preview
share=$build/bench/twinmere-bench-share

work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/twinmere-bench.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
# The runs keep their temporaries' journals here, not in the user's state folder.
export XDG_STATE_HOME=$work/state
rows=$work/rows.tsv
: >"$rows"

# Needs about 2.3 million inodes and 3.5 GB for the largest step.
read -r avail iavail < <(df --output=avail,iavail -B1 "$work" | tail -1)
if [ "$quick" = 0 ] && { [ "$avail" -lt 5000000000 ] || [ "$iavail" -lt 2500000 ]; }; then
    echo "run.sh: not enough room in $work for the 1,000,000-file trees; running --quick" >&2
    quick=1
fi

log() { echo "[$(date +%T)] $*" >&2; }

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# row SECTION SIZE TOOL WALL RUNS RSS_KB NOTE
row() { printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$rows"; }

# rounds N NAME... : runs each named command (cmd_NAME, prep_NAME) once to
# warm up, then N rounds interleaved; leaves walls and peak RSS in $work/NAME.*
# (standard output goes to /dev/null, standard error to $work/NAME.err)
rounds() {
    local n=$1; shift
    local r name out
    for name in "$@"; do : >"$work/$name.wall"; : >"$work/$name.rss"; done
    for ((r = 0; r <= n; r++)); do
        for name in "$@"; do
            if declare -F "prep_$name" >/dev/null; then "prep_$name"; fi
            local -n cmd="cmd_$name"
            out=$("$meter" "${cmd[@]}" 2>"$work/$name.err")
            read -r wall rss rc <<<"$out"
            if [ "$rc" != 0 ]; then
                tail "$work/$name.err" >&2
                echo "run.sh: $name exited with $rc" >&2
                exit 1
            fi
            if [ "$r" -gt 0 ]; then echo "$wall" >>"$work/$name.wall"; echo "$rss" >>"$work/$name.rss"; fi
        done
    done
}
walls() { paste -sd' ' "$work/$1.wall"; }
med_wall() { median <"$work/$1.wall"; }
max_rss() { sort -n "$work/$1.rss" | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
le() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a <= b)}'; }
verdict() { if le "$1" "$2"; then echo "met"; else echo "NOT MET"; fi; }

# ---- plan build -------------------------------------------------------------
declare -A per_file
plan_size() {
    local files=$1 folders=$2 runs=$3 label=$4
    local trees=$work/trees
    log "laying out $label files in $folders folders"
    "$gen" tree "$seed" "$files" "$folders" "$trees" >"$work/gen.txt"
    local expect differing
    expect=$(awk '/^plan_0000/ {print $2}' "$work/gen.txt")
    differing=$(awk '/^differing_percent/ {print $2}' "$work/gen.txt")
    local got tool
    for tool in "$cli" ${baseline:+"$baseline"}; do
        got=$("$tool" plan --pair "$trees/src" "$trees/tgt" 0000 | wc -l)
        if [ "$got" != "$expect" ]; then
            echo "run.sh: $tool: the plan has $got entries, the generator made $expect differences" >&2
            exit 1
        fi
    done
    cmd_tw=("$cli" plan --pair "$trees/src" "$trees/tgt" 0000)
    cmd_rsync=(rsync -an --delete "$trees/src/" "$trees/tgt/")
    cmd_walk=("$walk" "$trees/src" "$trees/tgt")
    cmd_base=("$baseline" plan --pair "$trees/src" "$trees/tgt" 0000)
    log "plan build at $label files: $runs rounds"
    rounds "$runs" tw rsync walk ${baseline:+base}
    local tw rs wk
    tw=$(med_wall tw) rs=$(med_wall rsync) wk=$(med_wall walk)
    local items=$((files + folders))
    per_file[$label]=$(awk -v t="$tw" -v n="$files" 'BEGIN {printf "%.3f", t / n * 1e6}')
    local note="$expect entries, ${differing}% of items differ; $(ratio "$tw" "$rs") x rsync ($(verdict "$(ratio "$tw" "$rs")" 0.3) <= 0.3), $(ratio "$tw" "$wk") x walker ($(verdict "$(ratio "$tw" "$wk")" 0.6) <= 0.6); ${per_file[$label]} us per file"
    if [ "$label" = "1,000,000" ] && [ -n "${per_file[100,000]:-}" ]; then
        local pf
        pf=$(ratio "${per_file[$label]}" "${per_file[100,000]}")
        note+=" = $pf x the 100k figure ($(verdict "$pf" 1.2) <= 1.2); peak RSS $(verdict "$(max_rss tw)" 32768) <= 32 MB"
    fi
    row "plan build" "$label / $folders" "twinmere-cli plan --pair S T 0000" "$tw" "$(walls tw)" "$(max_rss tw)" "$note"
    row "plan build" "$label / $folders" "rsync -an --delete S/ T/" "$rs" "$(walls rsync)" "$(max_rss rsync)" "1.00 x rsync"
    row "plan build" "$label / $folders" "minimal walker (1 thread)" "$wk" "$(walls walk)" "$(max_rss walk)" "$(ratio "$wk" "$rs") x rsync; reads $items items a side"
    if [ -n "$baseline" ]; then
        local bs
        bs=$(med_wall base)
        row "plan build" "$label / $folders" "baseline: $(basename "$baseline") plan --pair S T 0000" "$bs" "$(walls base)" "$(max_rss base)" "the first row is $(ratio "$tw" "$bs") x this one, in the same rounds"
    fi
    if wanted cold; then cold_plan "$label" "$folders" "$items"; fi
    log "removing the trees"
    rm -rf "$trees"
}

# The same trees read from the disk: the page cache dropped before every
# timed command. The limit is the walker's work on N threads at once, with
# the N that measures best here.
cold_plan() {
    local label=$1 folders=$2 items=$3 runs
    runs=$([ "$label" = "1,000,000" ] && echo "$runs_large" || echo "$runs_cold")
    if [ "$can_drop" = 0 ]; then
        row "plan build, cold cache" "$label / $folders" "(all)" "-" "-" "-" "skipped: dropping the page cache needs root"
        return
    fi
    local trees=$work/trees n
    cmd_ctw=("${cmd_tw[@]}") cmd_crsync=("${cmd_rsync[@]}") cmd_cwalk=("${cmd_walk[@]}")
    cmd_cbase=("${cmd_base[@]}")
    cmd_cpool8=("$pool" 8 "$trees/src" "$trees/tgt")
    cmd_cpool16=("$pool" 16 "$trees/src" "$trees/tgt")
    cmd_cpool32=("$pool" 32 "$trees/src" "$trees/tgt")
    for name in ctw crsync cwalk cbase cpool8 cpool16 cpool32; do
        eval "prep_$name() { drop_caches; }"
    done
    log "plan build at $label files, cold cache: $runs rounds"
    rounds "$runs" ctw crsync cwalk cpool8 cpool16 cpool32 ${baseline:+cbase}
    local tw rs wk best=cpool8 bw
    for n in 16 32; do
        if awk -v a="$(med_wall "cpool$n")" -v b="$(med_wall "$best")" 'BEGIN {exit !(a < b)}'; then best=cpool$n; fi
    done
    tw=$(med_wall ctw) rs=$(med_wall crsync) wk=$(med_wall cwalk) bw=$(med_wall "$best")
    local note="$(ratio "$tw" "$rs") x rsync ($(verdict "$(ratio "$tw" "$rs")" 0.3) <= 0.3), $(ratio "$tw" "$bw") x the walker on ${best#cpool} threads, the best of 8, 16 and 32 ($(verdict "$(ratio "$tw" "$bw")" 1.3) <= 1.3), $(ratio "$tw" "$wk") x the one-thread walker"
    [ "$label" = "1,000,000" ] && note+="; peak RSS $(verdict "$(max_rss ctw)" 32768) <= 32 MB"
    row "plan build, cold cache" "$label / $folders" "twinmere-cli plan --pair S T 0000" "$tw" "$(walls ctw)" "$(max_rss ctw)" "$note"
    row "plan build, cold cache" "$label / $folders" "rsync -an --delete S/ T/" "$rs" "$(walls crsync)" "$(max_rss crsync)" "1.00 x rsync"
    row "plan build, cold cache" "$label / $folders" "minimal walker (1 thread)" "$wk" "$(walls cwalk)" "$(max_rss cwalk)" "$(ratio "$wk" "$rs") x rsync; reads $items items a side"
    for n in 8 16 32; do
        row "plan build, cold cache" "$label / $folders" "walker on $n threads" "$(med_wall "cpool$n")" "$(walls "cpool$n")" "$(max_rss "cpool$n")" "$(ratio "$(med_wall "cpool$n")" "$rs") x rsync$([ "$best" = "cpool$n" ] && echo "; the best: the limit above")"
    done
    if [ -n "$baseline" ]; then
        local bs
        bs=$(med_wall cbase)
        row "plan build, cold cache" "$label / $folders" "baseline: $(basename "$baseline") plan --pair S T 0000" "$bs" "$(walls cbase)" "$(max_rss cbase)" "the first row is $(ratio "$tw" "$bs") x this one, in the same rounds"
    fi
}

if ! wanted plan; then
    row "plan build" "(all)" "(all)" "-" "-" "-" "skipped (SECTIONS; the cold rows go with it)"
else
    plan_size 100000 10000 "$runs_small" "100,000"
    if [ "$quick" = 0 ]; then
        plan_size 1000000 50000 "$runs_large" "1,000,000"
    else
        row "plan build" "1,000,000 / 50000" "(all)" "-" "-" "-" "skipped (--quick)"
    fi
fi

# ---- plan over a network share ----------------------------------------------
if ! wanted share; then
    row "plan build, network share" "-" "(all)" "-" "-" "-" "skipped (SECTIONS)"
else
    # Each listing held back by 2.5 ms, as over sshfs to a machine that far
    # away: no block of this machine is read, so only the time the listings
    # take tells the pool to grow. Against the same plan with one reader
    # beside the walk, as a pool that never grows would read.
    log "laying out 20,000 files in 2,000 folders"
    "$gen" tree "$seed" 20000 2000 "$work/share" >"$work/share.txt"
    expect=$(awk '/^plan_0000/ {print $2}' "$work/share.txt")
    for how in "" one; do
        got=$("$share" "$work/share/src" "$work/share/tgt" 2500 $how)
        if [ "$got" != "$expect" ]; then
            echo "run.sh: the plan over the share has $got entries, the generator made $expect differences" >&2
            exit 1
        fi
    done
    cmd_share=("$share" "$work/share/src" "$work/share/tgt" 2500)
    cmd_shareone=("$share" "$work/share/src" "$work/share/tgt" 2500 one)
    log "plan over a network share: $runs_cold rounds"
    rounds "$runs_cold" share shareone
    sh=$(med_wall share) one=$(med_wall shareone)
    row "plan build, network share" "20,000 / 2000" "plan, each listing 2.5 ms longer (bench/share_plan.cpp)" "$sh" "$(walls share)" "$(max_rss share)" "$expect entries; $(ratio "$sh" "$one") x one reader beside the walk"
    row "plan build, network share" "20,000 / 2000" "the same, one reader beside the walk" "$one" "$(walls shareone)" "$(max_rss shareone)" "1.00 x one reader"
    rm -rf "$work/share"
fi

# ---- execution --------------------------------------------------------------
if ! wanted execution; then
    row "execution" "-" "(all)" "-" "-" "-" "skipped (SECTIONS)"
else
    # Each round copies into a fresh empty target; the copy before it is removed
    # and synced away first, so every command starts with no writeback in flight,
    # the payload in the page cache and the same empty folder.
    log "laying out 1 GiB in 2,000 files"
    "$gen" payload "$seed" 2000 1073741824 "$work/payload" >"$work/payload.txt"
    copy_to=$work/copy
    empty_target() { rm -rf "$copy_to"; mkdir "$copy_to"; sync; }
    prep_cp() { empty_target; }
    prep_rsynca() { empty_target; }
    prep_twrun() { empty_target; }
    cmd_cp=(cp -a "$work/payload/." "$copy_to/")
    cmd_rsynca=(rsync -a "$work/payload/" "$copy_to/")
    cmd_twrun=("$cli" run --pair "$work/payload" "$copy_to" 0000 --no-backup --backup-dir "$work/bk"
        --log "$work/run.log")
    # What each command pays before copying anything: the same call on an empty folder.
    mkdir "$work/nothing"
    prep_cpnone() { empty_target; }
    prep_twnone() { empty_target; }
    cmd_cpnone=(cp -a "$work/nothing/." "$copy_to/")
    cmd_twnone=("$cli" run --pair "$work/nothing" "$copy_to" 0000 --no-backup --backup-dir "$work/bk"
        --log "$work/run.log")

    # The copy must be whole: below the two roots (a pair's own folders are
    # not part of its plan), the same names, kinds, sizes, permission bits and
    # modification times, and the same bytes.
    listing() { (cd "$1" && find . -mindepth 1 -printf '%P %y %s %m %T@\n' | LC_ALL=C sort); }
    prep_twrun
    "$cli" run --pair "$work/payload" "$copy_to" 0000 --no-backup --backup-dir "$work/bk" \
        --log "$work/run.log" >/dev/null 2>"$work/check.err" ||
        { cat "$work/check.err" >&2; echo "run.sh: twinmere-cli run failed" >&2; exit 1; }
    if ! diff <(listing "$work/payload") <(listing "$copy_to") >"$work/check.diff" ||
        ! diff -r "$work/payload" "$copy_to" >/dev/null; then
        head "$work/check.diff" >&2
        echo "run.sh: twinmere-cli run did not make an exact copy" >&2
        exit 1
    fi

    log "copying: $runs_copy rounds"
    rounds "$runs_copy" twrun cp rsynca
    rounds "$runs_copy" twnone cpnone
    tw=$(med_wall twrun) cpw=$(med_wall cp)
    twr=$(ratio "$tw" "$cpw")
    row "execution" "1 GiB / 2,000 files" "twinmere-cli run --pair S T 0000 --no-backup" "$tw" "$(walls twrun)" "$(max_rss twrun)" "$twr x cp -a ($(verdict "$twr" 1.05) <= 1.05); copy checked whole (names, sizes, bits, times, bytes)"
    row "execution" "1 GiB / 2,000 files" "cp -a S/. T/" "$cpw" "$(walls cp)" "$(max_rss cp)" "1.00 x cp -a"
    row "execution" "1 GiB / 2,000 files" "rsync -a S/ T/" "$(med_wall rsynca)" "$(walls rsynca)" "$(max_rss rsynca)" "$(ratio "$(med_wall rsynca)" "$cpw") x cp -a"
    twn=$(med_wall twnone) cpn=$(med_wall cpnone)
    row "execution" "an empty folder" "twinmere-cli run (start-up and log only)" "$twn" "$(walls twnone)" "$(max_rss twnone)" "fixed cost: $(awk -v a="$twn" -v b="$cpn" -v c="$cpw" 'BEGIN {printf "%.0f ms more than cp -a, %.1f%% of the 1 GiB copy by cp -a", (a - b) * 1000, (a - b) / c * 100}')"
    row "execution" "an empty folder" "cp -a S/. T/" "$cpn" "$(walls cpnone)" "$(max_rss cpnone)" ""

    # The same copies with the payload read from the disk: each round starts
    # from the same empty folder with nothing being written back and the page
    # cache dropped.
    if [ "$can_drop" = 0 ]; then
        row "execution, cold cache" "1 GiB / 2,000 files" "(all)" "-" "-" "-" "skipped: dropping the page cache needs root"
    else
        prep_ctwrun() { empty_target; drop_caches; }
        prep_ccp() { empty_target; drop_caches; }
        cmd_ctwrun=("${cmd_twrun[@]}") cmd_ccp=("${cmd_cp[@]}")
        log "copying from a cold cache: $runs_cold rounds"
        rounds "$runs_cold" ctwrun ccp
        tw=$(med_wall ctwrun) cpw=$(med_wall ccp)
        twr=$(ratio "$tw" "$cpw")
        row "execution, cold cache" "1 GiB / 2,000 files" "twinmere-cli run --pair S T 0000 --no-backup" "$tw" "$(walls ctwrun)" "$(max_rss ctwrun)" "$twr x cp -a ($(verdict "$twr" 1.05) <= 1.05)"
        row "execution, cold cache" "1 GiB / 2,000 files" "cp -a S/. T/" "$cpw" "$(walls ccp)" "$(max_rss ccp)" "1.00 x cp -a"
    fi
    rm -rf "$copy_to" "$work/nothing" "$work/bk"
    wanted backups || rm -rf "$work/payload"

    # What a copy keeps beyond data, times and bits, beside cp -a, which keeps
    # the same: 1 GiB of sparse files (64 MiB each, 1 MiB of data at each
    # end), and 2,000 small files each with a user attribute, half of them
    # with an access list as well.
    log "laying out sparse files and files with attributes"
    python3 - "$work/sparse" "$work/attrs" <<'PY'
import os, struct, sys
sparse, attrs = sys.argv[1], sys.argv[2]
os.makedirs(sparse)
os.makedirs(attrs)
data = os.urandom(1 << 20)
for i in range(16):
    with open(os.path.join(sparse, "disk%02d.img" % i), "wb") as f:
        f.write(data)
        f.seek((64 << 20) - len(data))
        f.write(data)
acl = struct.pack("<I" + "HHI" * 5, 2, 1, 6, 0xffffffff, 2, 4, 1234, 4, 4, 0xffffffff,
                  0x10, 4, 0xffffffff, 0x20, 0, 0xffffffff)
for i in range(2000):
    folder = os.path.join(attrs, "d%02d" % (i % 20))
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "f%04d" % i)
    with open(path, "wb") as f:
        f.write(os.urandom(4096))
    os.setxattr(path, "user.tag", b"tag %d" % i)
    if i % 2:
        os.setxattr(path, "system.posix_acl_access", acl)
PY
    for kind in sparse attrs; do
        eval "prep_tw$kind() { empty_target; }; prep_cp$kind() { empty_target; }"
        eval "cmd_tw$kind=(\"\$cli\" run --pair \"\$work/$kind\" \"\$copy_to\" 0000 --no-backup --backup-dir \"\$work/bk\" --log \"\$work/run.log\")"
        eval "cmd_cp$kind=(cp -a \"\$work/$kind/.\" \"\$copy_to/\")"
    done
    # Both copies must keep what this row is about: the holes (as few blocks
    # as the source), and every attribute and access list.
    attributes() {
        (cd "$1" && python3 -c 'import os
for d, _, fs in sorted(os.walk(".")):
    for f in sorted(fs):
        p = os.path.join(d, f)
        print(p, sorted((n, os.getxattr(p, n)) for n in os.listxattr(p)))')
    }
    for kind in sparse attrs; do
        prep_tw$kind
        "$cli" run --pair "$work/$kind" "$copy_to" 0000 --no-backup --backup-dir "$work/bk" \
            --log "$work/run.log" >/dev/null
        if [ "$(du -s --block-size=1M "$copy_to" | cut -f1)" -gt "$(du -s --block-size=1M "$work/$kind" | cut -f1)" ] ||
            ! diff <(attributes "$work/$kind") <(attributes "$copy_to") >/dev/null ||
            ! diff -r "$work/$kind" "$copy_to" >/dev/null; then
            echo "run.sh: twinmere-cli run did not keep the $kind whole" >&2
            exit 1
        fi
    done
    log "copying sparse files and attributes: $runs_copy rounds"
    rounds "$runs_copy" twsparse cpsparse
    rounds "$runs_copy" twattrs cpattrs
    for kind in sparse attrs; do
        size="1 GiB in 16 sparse files (32 MiB of data)"
        [ "$kind" = attrs ] && size="2,000 files, each with an attribute, 1,000 with an ACL"
        tw=$(med_wall tw$kind) cpw=$(med_wall cp$kind)
        twr=$(ratio "$tw" "$cpw")
        row "execution, what copies keep" "$size" "twinmere-cli run --pair S T 0000 --no-backup" "$tw" "$(walls tw$kind)" "$(max_rss tw$kind)" "$twr x cp -a; holes, attributes and ACLs checked kept"
        row "execution, what copies keep" "$size" "cp -a S/. T/" "$cpw" "$(walls cp$kind)" "$(max_rss cp$kind)" "1.00 x cp -a"
    done
    rm -rf "$copy_to" "$work/sparse" "$work/attrs" "$work/bk"
fi

# The rows of one backed-up run: ours against rsync's, and the baseline's
# when one is given. Arguments: what was done, the three round names (ours,
# rsync's, the baseline's), rsync's command as shown, the target ratio, and
# what the script checked before timing.
backup_rows() {
    local what=$1 ours=$2 theirs=$3 base=$4 rsync_shown=$5 target=$6 checked=$7
    local tw rs
    tw=$(med_wall "$ours") rs=$(med_wall "$theirs")
    row "backups" "$what" "twinmere-cli run --pair S T 0000 (backups on)" "$tw" "$(walls "$ours")" "$(max_rss "$ours")" "$(ratio "$tw" "$rs") x rsync ($(verdict "$(ratio "$tw" "$rs")" "$target") <= $target); checked: $checked"
    row "backups" "$what" "$rsync_shown" "$rs" "$(walls "$theirs")" "$(max_rss "$theirs")" "1.00 x rsync"
    if [ -n "$baseline" ]; then
        row "backups" "$what" "baseline: $(basename "$baseline") run (backups on)" "$(med_wall "$base")" "$(walls "$base")" "$(max_rss "$base")" "the first row is $(ratio "$tw" "$(med_wall "$base")") x this one, in the same rounds"
    fi
}

# ---- backups ----------------------------------------------------------------
if ! wanted backups; then
    row "backups" "-" "(all)" "-" "-" "-" "skipped (SECTIONS)"
else
    [ -d "$work/payload" ] || "$gen" payload "$seed" 2000 1073741824 "$work/payload" >/dev/null
    # A target-only folder of 1 GiB in 2,000 files deleted with backups on: the
    # pair's source holds one file (an empty source is refused), the target
    # that file and the folder, laid out afresh each round as hard links to
    # the payload (neither tool writes into a file it did not create).
    bs=$work/bsrc bt=$work/btgt bk=$work/bkdir
    mkdir -p "$bs"
    echo kept >"$bs/kept.txt"
    lay_deletion() {
        rm -rf "$bt" "$bk"
        mkdir "$bt" "$bk"
        cp -p "$bs/kept.txt" "$bt/"
        cp -al "$work/payload" "$bt/gone"
        sync
    }
    for name in twdel rsdel basedel; do eval "prep_$name() { lay_deletion; }"; done
    cmd_twdel=("$cli" run --pair "$bs" "$bt" 0000 --backup-dir "$bk" --log "$work/run.log")
    cmd_rsdel=(rsync -a --delete --backup "--backup-dir=$bk" "$bs/" "$bt/")
    cmd_basedel=("$baseline" run --pair "$bs" "$bt" 0000 --backup-dir "$bk" --log "$work/run.log")
    # The folder must end up whole in the backup folder, moved (the same
    # inode), with its backup line in the log.
    lay_deletion
    inode=$(stat -c %i "$bt/gone")
    "${cmd_twdel[@]}" >/dev/null 2>"$work/check.err" ||
        { cat "$work/check.err" >&2; echo "run.sh: the backed-up deletion failed" >&2; exit 1; }
    if [ -e "$bt/gone" ] || [ "$(stat -c %i "$bk/gone")" != "$inode" ] ||
        ! diff -r "$work/payload" "$bk/gone" >/dev/null ||
        ! grep -qF "|Backup|        |$bt/gone| => |$bk/gone|" "$work/run.log"; then
        echo "run.sh: the deleted folder was not moved whole into the backup folder" >&2
        exit 1
    fi
    log "deleting 1 GiB with backups: $runs_backup rounds"
    rounds "$runs_backup" twdel rsdel ${baseline:+basedel}
    backup_rows "a 1 GiB / 2,000-file folder deleted" twdel rsdel basedel \
        "rsync -a --delete --backup --backup-dir=B S/ T/" 0.05 \
        "the folder moved whole (same inode), its backup line in the log"
    rm -rf "$bt" "$bk" "$work/payload"

    # 1,000 files overwritten with backups on: the target holds older
    # versions of the same names (other bytes, older times), laid out afresh
    # each round as copies of them. Not as hard links: a file with other
    # names is saved by a copy, since a link would tie its backup to them.
    "$gen" payload "$((seed + 1))" 1000 536870912 "$work/newer" >/dev/null
    cp -a "$work/newer" "$work/older"
    find "$work/older" -type f -exec sh -c 'for f; do printf older | dd of="$f" bs=1 conv=notrunc status=none; touch -d @1400000000 "$f"; done' sh {} +
    lay_overwrite() {
        rm -rf "$bt" "$bk"
        mkdir "$bk"
        cp -a "$work/older" "$bt"
        sync
    }
    for name in twover rsover baseover; do eval "prep_$name() { lay_overwrite; }"; done
    cmd_twover=("$cli" run --pair "$work/newer" "$bt" 0000 --backup-dir "$bk" --log "$work/run.log")
    cmd_rsover=(rsync -a --backup "--backup-dir=$bk" "$work/newer/" "$bt/")
    cmd_baseover=("$baseline" run --pair "$work/newer" "$bt" 0000 --backup-dir "$bk" --log "$work/run.log")
    # The target must become the newer files, the backup folder hold each
    # older one (linked: the same inode as the older copy laid out).
    lay_overwrite
    probe=$(cd "$bt" && find . -type f -print -quit)
    inode=$(stat -c %i "$bt/$probe")
    "${cmd_twover[@]}" >/dev/null 2>"$work/check.err" ||
        { cat "$work/check.err" >&2; echo "run.sh: the backed-up overwrite failed" >&2; exit 1; }
    if ! diff -r "$work/newer" "$bt" >/dev/null || [ "$(find "$bk" -type f | wc -l)" != 1000 ] ||
        [ "$(stat -c %i "$bk/$(basename "$probe")")" != "$inode" ]; then
        echo "run.sh: the overwrite did not keep the older files in the backup folder" >&2
        exit 1
    fi
    log "overwriting 1,000 files with backups: $runs_backup rounds"
    rounds "$runs_backup" twover rsover ${baseline:+baseover}
    backup_rows "1,000 files (512 MiB) overwritten" twover rsover baseover \
        "rsync -a --backup --backup-dir=B S/ T/" 0.5 \
        "the target is the newer files, each older one linked into the backup folder"
    rm -rf "$bs" "$bt" "$bk" "$work/newer" "$work/older"
fi

# ---- deletion ---------------------------------------------------------------
if ! wanted deletion; then
    row "deletion" "-" "(all)" "-" "-" "-" "skipped (SECTIONS)"
else
    # A target-only folder of 100,000 files in 10,000 folders deleted without
    # backups, laid out afresh (cp -a of one generated tree) and synced before
    # each round.
    log "laying out 100,000 files in 10,000 folders"
    "$gen" tree "$seed" 100000 10000 "$work/deltree" >/dev/null
    rm -rf "$work/deltree/tgt"
    ds=$work/dsrc dt=$work/dtgt
    mkdir -p "$ds"
    echo kept >"$ds/kept.txt"
    lay_big() {
        rm -rf "$dt"
        mkdir "$dt"
        cp -p "$ds/kept.txt" "$dt/"
        cp -a "$work/deltree/src" "$dt/doomed"
        sync
    }
    prep_twrm() { lay_big; }
    prep_rm() { lay_big; }
    cmd_twrm=("$cli" run --pair "$ds" "$dt" 0000 --no-backup --backup-dir "$work/bk" --log "$work/run.log")
    cmd_rm=(rm -rf "$dt/doomed")
    lay_big
    "${cmd_twrm[@]}" >/dev/null 2>"$work/check.err" ||
        { cat "$work/check.err" >&2; echo "run.sh: the big deletion failed" >&2; exit 1; }
    if [ "$(ls -A "$dt")" != kept.txt ]; then
        echo "run.sh: the big deletion left something behind" >&2
        exit 1
    fi
    log "deleting 100,000 files: $runs_backup rounds"
    rounds "$runs_backup" twrm rm
    tw=$(med_wall twrm) rmw=$(med_wall rm)
    row "deletion" "100,000 files / 10,000 folders" "twinmere-cli run --pair S T 0000 --no-backup" "$tw" "$(walls twrm)" "$(max_rss twrm)" "$(ratio "$tw" "$rmw") x rm -rf ($(verdict "$(ratio "$tw" "$rmw")" 1.1) <= 1.1)"
    row "deletion" "100,000 files / 10,000 folders" "rm -rf T/folder" "$rmw" "$(walls rm)" "$(max_rss rm)" "1.00 x rm -rf"
    rm -rf "$ds" "$dt" "$work/deltree" "$work/bk"
fi

# ---- content comparison -----------------------------------------------------
if ! wanted content; then
    row "content" "-" "(all)" "-" "-" "-" "skipped (SECTIONS)"
else
    # Two alike trees of 1 GiB each (the target a cp -a of the source: same
    # names, sizes, times and bytes), so every file is read to its end on both
    # sides and the plan is empty.
    log "laying out 1 GiB in 2,000 files, twice"
    "$gen" payload "$seed" 2000 1073741824 "$work/alike" >/dev/null
    cp -a "$work/alike" "$work/alike-copy"
    a=$work/alike b=$work/alike-copy
    entries() { "$cli" plan --pair "$a" "$b" 0000 --backup-dir "$work/bk" "$@" | wc -l; }
    # The check must see changed bytes that leave size and time alone.
    probe=$(find "$b" -type f -size +1k -print -quit)
    cp -p "$probe" "$work/probe.keep"
    printf 'ZZZZZZZZ' | dd of="$probe" bs=1 seek=1000 conv=notrunc status=none
    touch -r "$work/probe.keep" "$probe"
    if [ "$(entries --compare content)" != 1 ] || [ "$(entries)" != 0 ]; then
        echo "run.sh: the content comparison did not find the one changed byte" >&2
        exit 1
    fi
    cp -p "$work/probe.keep" "$probe"
    if [ "$(entries --compare content)" != 0 ]; then
        echo "run.sh: the alike trees do not give an empty plan" >&2
        exit 1
    fi
    cmd_twcontent=("$cli" plan --pair "$a" "$b" 0000 --backup-dir "$work/bk" --compare content)
    cmd_twquick=("$cli" plan --pair "$a" "$b" 0000 --backup-dir "$work/bk")
    cmd_rsyncc=(rsync -anc --delete "$a/" "$b/")
    log "content comparison: $runs_small rounds"
    rounds "$runs_small" twcontent rsyncc twquick
    twc=$(med_wall twcontent) rsc=$(med_wall rsyncc)
    row "content" "1 GiB / 2,000 files a side, alike" "twinmere-cli plan --pair S T 0000 --compare content" "$twc" "$(walls twcontent)" "$(max_rss twcontent)" "$(ratio "$twc" "$rsc") x rsync -c; empty plan, every byte of both sides read (checked: bytes changed at an equal time and size give one entry)"
    row "content" "1 GiB / 2,000 files a side, alike" "rsync -anc --delete S/ T/" "$rsc" "$(walls rsyncc)" "$(max_rss rsyncc)" "1.00 x rsync -c"
    row "content" "1 GiB / 2,000 files a side, alike" "twinmere-cli plan --pair S T 0000 (time and size)" "$(med_wall twquick)" "$(walls twquick)" "$(max_rss twquick)" "what the same plan costs without reading the files"
    rm -rf "$work/alike" "$work/alike-copy" "$work/probe.keep"
fi

# ---- preview ----------------------------------------------------------------
if ! wanted preview; then
    row "preview" "-" "(all)" "-" "-" "-" "skipped (SECTIONS)"
else
    # From the end of the plan build to the preview's list painted with its rows,
    # then scrolled to its last entry and painted (offscreen platform).
    log "laying out a pair whose plan has 100,000 entries"
    "$preview" layout "$work/preview" 100000 >/dev/null
    : >"$work/preview.txt"
    for ((r = 0; r <= runs_small; r++)); do
        out=$("$preview" measure "$work/preview" 2>"$work/preview.err") ||
            { cat "$work/preview.err" >&2; echo "run.sh: the preview measurement failed" >&2; exit 1; }
        if [ "$r" -gt 0 ]; then echo "$out" >>"$work/preview.txt"; fi
    done
    # entries build shown scrolled rss_window rss_plan rss_shown peak
    awk '{printf "%.4f\n", $3 + $4}' "$work/preview.txt" >"$work/preview.wall"
    awk '{print ($8 > $7 ? $8 : $7)}' "$work/preview.txt" >"$work/preview.rss"
    pv=$(med_wall preview)
    pv_note=$(awk -v target=0.3 -v med="$pv" '
        {n++; shown[n] = $3; scrolled[n] = $4; build[n] = $2; w[n] = $5; p[n] = $6; s[n] = $7; entries = $1}
        function mid(a,   i, j, t) {
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) {t = a[i]; a[i] = a[j]; a[j] = t}
            return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        END {
            printf "%d entries; shown in %.4f s, then scrolled to the end in %.4f s (medians); %s <= %.1f s; ", entries, mid(shown), mid(scrolled), (med <= target ? "met" : "NOT MET"), target
            printf "plan build %.2f s before that; resident memory: the window alone %.1f MB, with the plan built %.1f MB, list shown and scrolled %.1f MB", mid(build), mid(w) / 1024, mid(p) / 1024, mid(s) / 1024
        }' "$work/preview.txt")
    row "preview" "100,000 entries" "plan built -> list shown and scrolled (offscreen)" "$pv" "$(walls preview)" "$(max_rss preview)" "$pv_note"
    rm -rf "$work/preview"
fi

# ---- the table --------------------------------------------------------------
table() {
    echo "| Section | Files / folders | Command | Median wall (s) | Rounds (s) | Peak RSS (MB) | Against the targets |"
    echo "|---|---|---|---:|---|---:|---|"
    while IFS=$'\t' read -r section size tool wall runs rss note; do
        [ "$rss" != "-" ] && rss=$(awk -v k="$rss" 'BEGIN {printf "%.1f", k / 1024}')
        echo "| $section | $size | \`$tool\` | $wall | $runs | $rss | $note |"
    done <"$rows"
}
machine() {
    local mount
    mount=$(findmnt -n -T "$work" -o SOURCE,FSTYPE | tr -s ' ')
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ' (with local changes)')${baseline:+; baseline $baseline}"
    echo "- CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), nproc $(nproc)"
    echo "- Memory: $(free -h | awk '/^Mem:/ {print $2}'); kernel $(uname -sr)"
    echo "- Disk: $mount ($(df -h --output=size "$work" | tail -1 | tr -d ' ') total), trees laid out under ${BENCH_DIR:-/var/tmp}"
    echo "- Load average when the run began: $load_start; when it ended: $(cut -d" " -f1-3 /proc/loadavg) (the 2 cores are shared with other work)"
    echo "- Run as root: $([ "$can_drop" = 1 ] && echo "yes; the cold rows drop the page cache (sync; echo 3 > /proc/sys/vm/drop_caches) before every timed command" || echo "no; the cold rows are skipped")"
    echo "- Rounds: $runs_small at 100,000 files, $runs_large at 1,000,000, $runs_copy for copying, $runs_cold for the cold rows at 100,000 files and the cold copy, $runs_backup for the backup and deletion rows, $runs_small for the content comparison and for the preview, after one warm-up round each; the page cache hot except in the cold rows"
}

out=$work/table.md
{ table; echo; machine; } >"$out"
cat "$out"

results=$repo/bench/RESULTS.md
begin='<!-- bench:begin (written by bench/run.sh) -->'
end='<!-- bench:end -->'
if [ -f "$results" ] && grep -qF "$begin" "$results"; then
    awk -v b="$begin" -v e="$end" -v f="$out" '
        $0 == b {print; while ((getline line < f) > 0) print line; skip = 1; next}
        $0 == e {skip = 0}
        !skip {print}' "$results" >"$work/results.md"
    cp "$work/results.md" "$results"
else
    { echo "# Benchmark results"; echo; echo "$begin"; cat "$out"; echo "$end"; } >"$results"
fi
log "table written to bench/RESULTS.md"

if [ "${SHARE:-0}" = 1 ]; then
    BUILD_DIR=$build RUNS_SHARE=${RUNS_SHARE:-3} SEED=$seed "$repo/bench/share.sh"
fi
