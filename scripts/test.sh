#!/usr/bin/env bash
# Installs what is missing, builds everything (program, plug-ins, tests) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh

# Tests that open windows need a display; give them a virtual one when there is none.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j 2
fi
exec ctest --test-dir build --output-on-failure -j 2
