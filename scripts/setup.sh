#!/usr/bin/env bash
# Installs what building and running the program need, once: Debian packages
# and the panel font from the npm registry (pinned, integrity-checked by its lock
# file). A second run finds everything in place and installs nothing. lilv and
# XTest are among them because the tests' own LV2 host, which also works the
# plug-in's editor with XTest events, is configured with the rest.
#   --checks  also the tools of scripts/test.sh: a virtual display, clang with its
#             sanitizer runtimes and libFuzzer, JACK, xdotool and xprop, the LV2
#             Turtle validator and lv2info, numpy and scipy for the reverb
#             measurements (run with /usr/bin/python3), the desktop file,
#             AppStream and man page checkers of the install check, and dpkg-dev
#             and lintian for the Debian package (scripts/package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake pkg-config git
    juce-modules-source juce-modules-source-data
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libzip-dev zlib1g-dev libxbyak-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxtst-dev
    libgtest-dev libbenchmark-dev
    librsvg2-bin liblilv-dev
)
if [ "${1:-}" = "--checks" ]; then
    packages+=(
        xvfb xauth
        clang-14 libclang-rt-14-dev llvm-14
        jackd2 xdotool x11-utils sordi lv2-dev lilv-utils
        python3-numpy python3-scipy
        desktop-file-utils appstream man-db file
        dpkg-dev lintian
    )
fi
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
scripts/install_packages.sh "${packages[@]}"

font=node_modules/@expo-google-fonts/vt323/400Regular/VT323_400Regular.ttf
if [ ! -f "$font" ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --ignore-scripts --no-audit --no-fund
fi
