#!/usr/bin/env bash
# Runs the tests of every tree that scripts/build.sh and scripts/build_checks.sh
# built, all of them even when one fails; fails when any failed. Tests that
# open windows need a display: scripts/test.sh gives them a virtual one.
set -uo pipefail
cd "$(dirname "$0")/.."

export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

failed=()
run() {  # name test-dir
    local start=$SECONDS
    echo "==== tests: $1"
    ctest --test-dir "$2" --output-on-failure -j 2 || failed+=("$1")
    echo "==== tests: $1 took $((SECONDS - start)) s"
}

run "release build" build
run "engine, AddressSanitizer + UBSan" build-asan/tests/engine
run "processor, AddressSanitizer + UBSan" build-asan/tests/processor
run "fuzzers" build-asan/fuzz
run "concurrency, ThreadSanitizer" build-tsan/tests/concurrency

if ((${#failed[@]})); then
    echo "FAILED: ${failed[*]}"
    exit 1
fi
