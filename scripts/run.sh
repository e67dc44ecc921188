#!/usr/bin/env bash
# Installs what is missing, builds the standalone program in Release and starts it.
# Without a display, start it as: xvfb-run -a scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh Quorvanel_Standalone
exec build/Quorvanel_artefacts/Release/Standalone/Quorvanel "$@"
