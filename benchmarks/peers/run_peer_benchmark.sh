#!/usr/bin/env bash
# Quorvanel's processBlock side by side with Calf Reverb and Dragonfly Hall at their
# defaults, in one run (see README, Benchmarks). Installs the two reverbs and lilv
# from Debian when missing, builds the benchmark in build/ and runs it.
# Arguments: host rates in Hz (default 48000 96000). Run by hand, never by the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install_packages.sh calf-plugins dragonfly-reverb-lv2 liblilv-dev pkg-config

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target peer_benchmark
exec build/benchmarks/peer_benchmark "$@"
