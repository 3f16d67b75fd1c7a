#!/usr/bin/env bash
# Installs what the tests need (Debian 12, run as root), builds exitwatch with its tests and
# benchmarks, and runs every test label (ctest fails when any test fails): first everything that
# needs no display (unit, demo), then the end-to-end tests, which start exitwatch under Xvfb
# (with openbox and trayer) against the demo site. Their screenshots and logs stay in
# build/default/e2e-artefacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
ensure_packages "${EXITWATCH_BUILD_PACKAGES[@]}" "${EXITWATCH_RUN_PACKAGES[@]}"

cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -LE e2e
ctest --preset default -L e2e
