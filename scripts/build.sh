#!/usr/bin/env bash
# Configures (once) and builds the given targets of the Release build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
fi
jobs=$(nproc 2>/dev/null || echo 2)
if [ $# -eq 0 ]; then
    cmake --build build -j "$jobs"
else
    cmake --build build -j "$jobs" --target "$@"
fi
