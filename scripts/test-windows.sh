#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the Qt-free core (profiles, plans, comparison, run, undo) for
# 64-bit Windows with Debian's mingw-w64 and runs its tests as Windows
# programs under wine. Installs missing packages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows

cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DTWINMERE_CORE_ONLY=ON -DTWINMERE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-windows -j "$(nproc)"

# A wine prefix of its own, made on first use and removed afterwards, so the
# tests neither need nor touch the user's.
prefix=$(mktemp -d)
trap 'WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
WINEPREFIX=$prefix WINEDEBUG=-all ctest --test-dir build-windows --output-on-failure
