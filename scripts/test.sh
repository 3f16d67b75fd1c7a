#!/usr/bin/env bash
# Installs what the tests need (Debian 12, run as root), builds exitwatch with its tests and
# benchmarks, and runs every test label (ctest fails when any test fails).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
ensure_packages "${EXITWATCH_BUILD_PACKAGES[@]}"

cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default
