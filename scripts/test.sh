#!/usr/bin/env bash
# Installs what is missing, builds everything (program, plug-ins, tests, and the
# sanitizer and fuzzing trees) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() {  # name command...
    local start=$SECONDS name=$1
    shift
    "$@"
    echo "==== stage: $name took $((SECONDS - start)) s"
}

stage "set-up" scripts/setup.sh --checks
stage "release build" scripts/build.sh
stage "sanitizer builds" scripts/build_checks.sh

# Tests that open windows need a display; give them a virtual one when there is none.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" scripts/run_tests.sh
fi
exec scripts/run_tests.sh
