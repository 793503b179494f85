#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the reliability suites and writes RELIABILITY.md from their counts:
# the fault-injection suite, the edge cases, SIGKILL during real runs, other
# processes and hostile trees (link swaps, 20,000-level trees, appends during
# a copy, locks, a FAT target), damaged settings files, and a recorded
# libFuzzer run of each fuzz target (under ASan and UBSan). The table is generated from what the tests record; never edit it
# by hand.
#
#   scripts/reliability.sh  # KILL_MOMENTS=100 KILL_MB=8 FUZZ_RUNS=1000000 FUZZ_MAX_SECONDS=2400
#                           # LINK_RACE_ROUNDS=60 VANISH_ROUNDS=20 APPEND_ROUNDS=20 LOCK_ROUNDS=20
#   KILL_MOMENTS=50 FUZZ_RUNS=100000 scripts/reliability.sh   # a quicker look
#
# Each fuzzer stops at FUZZ_RUNS inputs or after FUZZ_MAX_SECONDS, whichever
# comes first; the table shows how many inputs it ran. settings_file_fuzz
# writes and reads a real settings file for every input (about 700 a second
# under ASan here), so it is the one that comes near the time limit.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

kill_moments=${KILL_MOMENTS:-100}
kill_mb=${KILL_MB:-8}
link_race_rounds=${LINK_RACE_ROUNDS:-60}
vanish_rounds=${VANISH_ROUNDS:-20}
append_rounds=${APPEND_ROUNDS:-20}
lock_rounds=${LOCK_ROUNDS:-20}
overlap_rounds=${OVERLAP_ROUNDS:-20}
signal_rounds=${SIGNAL_ROUNDS:-10}
undo_kills=${UNDO_KILLS:-20}
name_rounds=${NAME_ROUNDS:-40}
fuzz_runs=${FUZZ_RUNS:-1000000}
fuzz_max_seconds=${FUZZ_MAX_SECONDS:-2400}
jobs=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
summary=$work/summary.tsv
: >"$summary"
failed=0

echo "== building the suites" >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target fault_test edge_cases_test cli_run_test hostile_tree_test \
  overlap_test fat_target_test case_blind_target_test stored_settings_test world_changes_test truth_test \
  twinmere-cli

echo "== fault, edge, kill, hostile-tree, FAT and stored-settings suites" >&2
start=$SECONDS
for t in fault_test edge_cases_test cli_run_test hostile_tree_test overlap_test fat_target_test \
  case_blind_target_test stored_settings_test world_changes_test truth_test; do
  TWINMERE_RELIABILITY_SUMMARY=$summary TWINMERE_KILL_MOMENTS=$kill_moments TWINMERE_KILL_MB=$kill_mb \
    TWINMERE_LINK_RACE_ROUNDS=$link_race_rounds TWINMERE_VANISH_ROUNDS=$vanish_rounds \
    TWINMERE_APPEND_ROUNDS=$append_rounds TWINMERE_LOCK_ROUNDS=$lock_rounds \
    TWINMERE_OVERLAP_ROUNDS=$overlap_rounds TWINMERE_OVERLAP_FILES=200 TWINMERE_OVERLAP_KB=4096 \
    TWINMERE_SIGNAL_ROUNDS=$signal_rounds TWINMERE_UNDO_KILLS=$undo_kills TWINMERE_NAME_ROUNDS=$name_rounds \
    "build/tests/reliability/$t" --gtest_brief=1 >"$work/$t.out" 2>&1 || { failed=1; tail -40 "$work/$t.out" >&2; }
  ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from.*ran.*/\1/p' "$work/$t.out")
  broke=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below.*/\1/p' "$work/$t.out")
  printf 'suite\t%s: its GoogleTest tests\t%s\t%s\n' "$t" "${ran:-0}" "$((${ran:-0} - ${broke:-0}))" >>"$summary"
done
suite_seconds=$((SECONDS - start))

echo "== fuzzers (clang, ASan+UBSan), $fuzz_runs inputs or $fuzz_max_seconds s each" >&2
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWINMERE_FUZZ=ON \
  -DTWINMERE_SANITIZE=ON -DTWINMERE_BUILD_BENCH=OFF >/dev/null
fuzzers=(field_fuzz profile_line_fuzz plan_entry_fuzz settings_file_fuzz exclude_pattern_fuzz)
cmake --build build-fuzz -j "$jobs" --target "${fuzzers[@]}"
# The fuzzers run side by side, as many at once as there are cores; each
# records its own time. ASan records no allocation stacks here
# (malloc_context_size=0): finding faults is unchanged, settings_file_fuzz
# runs half again as fast, and the records no longer pile up over a million
# inputs. A saved crash input run again without it shows the full stacks.
# Memory is still capped, above ASan's quarantine.
fuzz_asan=${ASAN_OPTIONS:-malloc_context_size=0}
run_fuzzer() {
  local f=$1 fstart=$SECONDS status=0
  mkdir -p "$work/found-$f"
  ASAN_OPTIONS=$fuzz_asan "build-fuzz/fuzz/$f" -runs="$fuzz_runs" -max_total_time="$fuzz_max_seconds" \
    -timeout=10 -rss_limit_mb=4096 "$work/found-$f" "fuzz/corpus/$f" >"$work/$f.out" 2>&1 || status=$?
  echo "$status $((SECONDS - fstart))" >"$work/$f.result"
}
for f in "${fuzzers[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_fuzzer "$f" &
done
wait
fuzz_seconds=()
for f in "${fuzzers[@]}"; do
  read -r status seconds <"$work/$f.result"
  fuzz_seconds+=("$seconds")
  ok=$((status == 0 ? 1 : 0))
  [ "$ok" = 1 ] || { failed=1; tail -40 "$work/$f.out" >&2; }
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/$f.out" | tail -1)
  runs=${runs:-0}
  limit=""
  [ "$ok" = 1 ] && [ "$runs" -lt "$fuzz_runs" ] && limit=", stopped at the ${fuzz_max_seconds} s limit"
  printf 'fuzz\t%s (libFuzzer, ASan+UBSan%s)\t%s\t%s\n' "$f" "$limit" "$runs" "$((ok ? runs : 0))" >>"$summary"
done

echo "== writing RELIABILITY.md" >&2
{
  echo "# Reliability"
  echo
  echo "Generated by \`scripts/reliability.sh\` on $(date -u +%Y-%m-%d) at commit"
  echo "$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src tests fuzz || echo ' (with local changes)')"
  echo "on $(uname -sr), $(nproc) cores. Do not edit by hand: run the script again."
  echo
  echo "Settings: $kill_moments kills of runs over ${kill_mb} MiB files; $link_race_rounds racing link-swap"
  echo "rounds, $vanish_rounds kill-then-vanish, $append_rounds append and $lock_rounds lock rounds; $fuzz_runs inputs per fuzzer,"
  echo "or fewer where a fuzzer reached its limit of $fuzz_max_seconds s (ASAN_OPTIONS=$fuzz_asan)."
  echo "Suites took ${suite_seconds} s; the fuzzers ${fuzz_seconds[*]} s ($jobs at a time)."
  echo
  echo "| Kind of fault or input | Cases tried | Outcome |"
  echo "|---|---:|---|"
  awk -F'\t' '
    function outcome(group, what, tried, held) {
      if (what ~ /^of which left a temporary/) return "every one cleaned up or replaced by the next run"
            if (what ~ /^distinct stages/) return "kills spread over the run"
      if (what ~ /^of which copied under a stamp/) return "the others failed and were left for a later run"
      if (tried == 0) return "NOT RUN"
      if (held < tried) return "FAILED: " (tried - held) " of " tried " broke a promise"
      if (group == "fault" && what ~ /^refused/) return "nothing lost, copied instead, the same log as without it"
      if (group == "fault") return "nothing lost, reported as expected"
      if (group == "kill") return "nothing lost, every file whole, next run finished"
      if (group == "change") return "nothing lost; what changed left as it is and named, a vanished source stops the run"
      if (group == "truth") return "held: the run or undo did what it said, and said what it could not do"
      if (group == "world") return "nothing lost: every save in place or in the backup folder, nothing outside touched"
            if (group == "names") return "nothing lost, exactly the intended items acted on"
      if (group == "link") return "nothing outside the trees touched, the operation refused naming the path"
      if (group == "deep") return "done whole, no recursion per level, within 256 descriptors"
            if (group == "leftover") return "never planned or copied, removed by the next run"
      if (group == "append") return "no copy cut short under a matching stamp"
      if (group == "lock") return "excluded each other; refused at once naming the folder, or waited"
      if (group == "fat") return "data kept, each failure to keep metadata told once, next plan empty"
      if (group == "stored") return "nothing lost: every readable profile loaded in key order, nothing unread overwritten"
      if (group == "fuzz") return "no crash, no broken property"
      if (group == "suite") return "all passed"
      return held == tried ? "held" : "FAILED"
    }
    { printf "| %s | %d | %s |\n", $2, $3, outcome($1, $2, $3, $4)
      if ($1 == "fault") { ft += $3; fh += $4 } }
    END { printf "| **all injected faults** | **%d** | %s |\n", ft,
          (fh == ft ? "**nothing lost**" : "**FAILED**") }
  ' "$summary"
  echo
  echo "How each kind is tried:"
  echo
  echo "- *fault*: \`tests/reliability/fault_test.cpp\` runs a Backup plan holding all five kinds of"
  echo "  entry (and a folder where the target has a file, and the reverse) with backups on (the"
  echo "  backup folder on the trees' file system, where items are moved and linked into it, and"
  echo "  on another one, where they are copied) and off, making the Nth call of one operation"
  echo "  fail, for every N the run makes; a refused move or link must be copied instead, with the"
  echo "  same log as a run without it. It checks"
  echo "  that every item to be deleted or overwritten is whole in place or in the backup folder,"
  echo "  no file is half-written, no temporary is left, the log holds the entries up to the"
  echo "  failing one, exactly one report names the error, and the next run finishes the mirror."
  echo "- *kill*: \`tests/reliability/cli_run_test.cpp\` kills \`twinmere-cli run\` with SIGKILL at"
  echo "  moments spread over the run's work, checks every file by digest and follows every file the"
  echo "  target lost through a backup line of the log to its whole copy, then runs again; and"
  echo "  kills a run in a child process at every moment just before and just after each copy,"
  echo "  deletion, move and hard link into the backup folder (with backups on and off), checking"
  echo "  that every lost file is whole in the backup folder and found through the log."
  echo "- *signal*: the same file sends SIGTERM, SIGINT or SIGHUP at such moments: the run must say it"
  echo "  was interrupted, exit 1, leave no temporary and a record leading to every backup it made."
  echo "- *undo*: the same file kills runs at such moments and undoes each from its record and journal:"
  echo "  the target must be as it was before the run, every file whole."
  echo "- *change*: \`tests/reliability/edge_cases_test.cpp\` changes the trees between plan and run."
  echo "- *world*: \`tests/reliability/world_changes_test.cpp\` has another program save into the target"
  echo "  (a temporary renamed over a name each kind of entry works on) at a random moment of a run:"
  echo "  before an operation, before an item inside a folder being copied or deleted, or between two"
  echo "  chunks of a copy; every kind of run, backups moved, copied to another file system, or off;"
  echo "  and deletes folders holding a bind mount or a tmpfs (as root)."
  echo "- *truth*: \`tests/reliability/truth_test.cpp\` runs \`twinmere-cli\` on random trees: with a log"
  echo "  or backup folder it cannot use (the run must exit 2 having changed and logged nothing); with"
  echo "  relative folders, compared by content, with a file and a link in each tree that time and size"
  echo "  cannot tell apart, then undone from another folder holding folders of the same names (both"
  echo "  trees must be as before, the other folder untouched); and without backups over an item the"
  echo "  source has as the other kind (undo must exit 1 naming it, changing nothing)."
  echo "- *link*: \`tests/reliability/hostile_tree_test.cpp\` swaps a target folder for a link to a folder"
  echo "  outside at a chosen moment through the fault seam (every kind of entry, backups on and off,"
  echo "  inside tree copies and deletions, both path walks), and a racing thread swaps it back and"
  echo "  forth during real runs; the outside folder is compared before and after."
  echo "- *deep*: the same file runs \`twinmere-cli\` under RLIMIT_NOFILE 256 on a tree 20,000"
  echo "  levels deep (paths far beyond PATH_MAX) and checks every level of the copy."
  echo "- *leftover*: \`edge_cases_test.cpp\` kills copies in a child process, \`hostile_tree_test.cpp\`"
  echo "  kills \`twinmere-cli run\` during a copy and removes its source; the next plan and run are checked."
  echo "- *append*: another thread appends to a file while it is copied; the copy's size and time must be"
  echo "  a state the source really had, with that content, or the copy fails and leaves nothing."
  echo "- *lock*: two processes lock the same folder; \`tests/reliability/overlap_test.cpp\` starts a"
  echo "  second run of one pair while the first is frozen (SIGSTOP) at a random moment of its work"
  echo "  (200 files of 4 MiB to back up and delete): one does the work, the other is refused (it"
  echo "  must be whenever the first held its lock) or finds nothing to do, every file is whole in"
  echo "  the backup folder once. *log*: \`--log\` naming a pipe is refused before"
  echo "  any work. *mount*: a target bound to a folder of the source, and a folder mounted twice,"
  echo "  are refused as folders inside each other (needs root)."
  echo "- *fat*: \`tests/reliability/fat_target_test.cpp\`"
  echo "  mounts a FAT image through fusefat as the target (skipped without root or FUSE)."
  echo "- *names-fat*, *names-exfat*, *names-ntfs*: \`tests/reliability/case_blind_target_test.cpp\` mounts"
  echo "  FAT (fusefat), exFAT (exfat-fuse on a loop device) and NTFS (ntfs-3g, when installed: Debian 12"
  echo "  cannot install it beside fusefat, so it is skipped here) images as targets."
  echo "  Case-only renames under each option code, backups on and off: nothing lost, the target the"
  echo "  source by the disk's rules and, but for a two-way pass, in the source's spelling (a folder on"
  echo "  fusefat keeps its own), an empty second plan, undo back to the old spelling."
  echo "  *-random*: \$name_rounds random trees"
  echo "  in a row (names in two cases, refused characters, device names, long names): the run names"
  echo "  what it leaves out, and the next plan is empty but for those."
  echo "- *stored*: \`tests/reliability/stored_settings_test.cpp\` loads the profiles from a real settings"
  echo "  file that was edited by hand or damaged, or cannot be read. Every line QSettings can read"
  echo "  comes back in key order, loading changes nothing, saving the list back keeps it and the"
  echo "  backup folder, and a file that could not be read is never overwritten."
  echo "- *fuzz*: \`fuzz/\`, each target checking properties, not only the absence of crashes;"
  echo "  \`settings_file_fuzz\` writes each input as the settings file, loads it, saves the list"
  echo "  back and loads it again from the file."
} >RELIABILITY.md
cat RELIABILITY.md
exit $failed
