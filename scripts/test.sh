#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Twinmere and runs every test: once in a normal build, once more under
# AddressSanitizer and UndefinedBehaviorSanitizer. Installs missing packages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DTWINMERE_SANITIZE=ON -DTWINMERE_BUILD_BENCH=OFF

# The libFuzzer targets: built with clang under ASan+UBSan, each fuzzing for
# a few seconds (TWINMERE_FUZZ_SECONDS) from its kept corpus.
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWINMERE_FUZZ=ON \
    -DTWINMERE_SANITIZE=ON -DTWINMERE_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target field_fuzz profile_line_fuzz plan_entry_fuzz \
    settings_file_fuzz exclude_pattern_fuzz
ctest --test-dir build-fuzz -R '_fuzz$' --output-on-failure

# The core built for Windows, its tests run under wine.
scripts/test-windows.sh
