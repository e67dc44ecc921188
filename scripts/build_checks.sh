#!/usr/bin/env bash
# Configures (once) and builds the checking trees with clang, only the targets
# their tests need (no plug-in formats):
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer: engine and
#               processor tests, and the fuzzers
#   build-tsan  ThreadSanitizer: the concurrency stress test
# Debug builds, so JUCE's assertions and leak detector are on; the engine's own
# code is optimised a little (-O1) to keep the sanitized tests quick.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

configure() {  # tree sanitizer
    if [ ! -f "$1/CMakeCache.txt" ]; then
        CC=clang-14 CXX=clang++-14 cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DQVL_SANITIZER="$2"
    fi
}

configure build-asan address
cmake --build build-asan -j "$jobs" --target engine_tests processor_tests \
    prom_image_fuzzer prom_archive_fuzzer state_fuzzer

configure build-tsan thread
cmake --build build-tsan -j "$jobs" --target concurrency_tests
