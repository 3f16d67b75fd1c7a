#!/usr/bin/env bash
# Installs what the tests need (Debian 12, run as root), builds exitwatch with its tests and
# benchmarks, and runs every test label (ctest fails when any test fails), in this order:
# unit, demo, gui and database (the evader list against a PostgreSQL of its own); the unit tests again, built with AddressSanitizer and UBSan (preset asan);
# each fuzz harness for a bounded time (preset fuzz: clang, libFuzzer, ASan, UBSan; label fuzz);
# exitwatch.exe, its package and the Windows test programs, cross-built with mingw-w64 and run
# under Wine (preset windows, label wine: one Wine process per suite);
# last the end-to-end tests, which start exitwatch under Xvfb (with openbox and trayer) against
# the demo site. Their screenshots and logs stay in build/default/e2e-artefacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
ensure_packages "${EXITWATCH_BUILD_PACKAGES[@]}" "${EXITWATCH_RUN_PACKAGES[@]}"

cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -LE e2e

cmake --preset asan >/dev/null
cmake --build --preset asan
# The sanitized unit tests and the fuzz harnesses share nothing (no port, no screen, no folder),
# so they run two at a time, one per core.
ctest --preset asan -j2

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz -j2

cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows

ctest --preset default -L e2e
