#!/usr/bin/env bash
# Installs what the build needs, once: Debian packages and the panel font from
# the npm registry (pinned, integrity-checked by its lock file). A second run
# finds everything in place and installs nothing. clang, its sanitizer runtimes
# and libFuzzer, JACK, xdotool, xprop, the LV2 Turtle validator, lilv (for
# the tests' own LV2 host) and its lv2info serve the checks that
# scripts/test.sh runs; numpy and scipy the reverb measurements
# (tools/reverb_measure, run with /usr/bin/python3); rsvg-convert renders the
# icon's PNG sizes; the desktop file, AppStream and man page checkers serve the
# install check, and dpkg-dev and lintian the Debian package (scripts/package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake pkg-config git
    juce-modules-source juce-modules-source-data
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libzip-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth
    clang-14 libclang-rt-14-dev llvm-14
    jackd2 xdotool x11-utils sordi lv2-dev liblilv-dev lilv-utils
    python3-numpy python3-scipy
    librsvg2-bin desktop-file-utils appstream man-db file
    dpkg-dev lintian
)
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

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

font=node_modules/@expo-google-fonts/vt323/400Regular/VT323_400Regular.ttf
if [ ! -f "$font" ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --ignore-scripts --no-audit --no-fund
fi
