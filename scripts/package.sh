#!/usr/bin/env bash
# Builds the Debian package from the Release build in build/ (cpack -G DEB)
# and checks it with lintian: any error fails. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --checks  # lintian and dpkg-dev
scripts/build.sh
(cd build && cpack -G DEB >/dev/null)
package=$(ls -t build/quorvanel_*.deb | head -n 1)
lintian --fail-on error "$package"
echo "$package"
