#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Twinmere and starts it. Installs missing packages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWINMERE_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/src/ui/twinmere ]; then
    exec build/src/ui/twinmere "$@"
fi
exec build/src/cli/twinmere-cli --help
