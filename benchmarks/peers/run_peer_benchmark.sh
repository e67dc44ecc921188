#!/usr/bin/env bash
# Quorvanel's processBlock side by side with Calf Reverb and Dragonfly Hall at their
# defaults, in one run (see README, Benchmarks). Installs the two reverbs and lilv
# from Debian when missing, builds the benchmark in build/ and runs it.
# Arguments: host rates in Hz (default 48000 96000). Run by hand, never by the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."

packages=(calf-plugins dragonfly-reverb-lv2 liblilv-dev pkg-config)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target peer_benchmark
exec build/benchmarks/peer_benchmark "$@"
