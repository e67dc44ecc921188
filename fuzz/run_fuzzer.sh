#!/usr/bin/env bash
# Runs one fuzzer for a bounded time over a fresh working corpus and the seeds
# kept in the repository. libFuzzer stops with a non-zero status on a crash, a
# leak, a timeout, a sanitizer report or a broken invariant (an abort), and
# keeps the input that did it in WORK/artifacts.
# Usage: run_fuzzer.sh FUZZER SEEDS WORK SECONDS MAX_LEN
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4 max_len=$5

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"
