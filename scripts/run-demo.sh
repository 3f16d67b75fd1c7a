#!/usr/bin/env bash
# Runs exitwatch against the bundled demo vendor site (Debian 12, as root): installs what is
# missing, builds exitwatch with the demo constants (the defaults: everything on loopback), starts
# the demo site and exitwatch on your display, or under Xvfb (1920 x 1080, with openbox and
# trayer) when there is none, drives a few vehicles through both exit lanes and prints what
# exitwatch did. Ctrl+C ends every process it started.
#
#   bash scripts/run-demo.sh [--xvfb] [--once]
#     --xvfb   use an Xvfb screen even when DISPLAY is set
#     --once   end after the demo vehicles instead of running on until Ctrl+C
#
# Notices: exitwatch writes each notice it shows to its stderr as one UTF-8 line,
# "exitwatch: notice {json}" (title, text, timeout_ms, style); the demo prints them from there.
# Files of the run (exitwatch's run directory with rez.ini and the record files, logs, the demo
# site's action log, screenshots) stay in artefacts/demo-<time>/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
ensure_packages "${EXITWATCH_BUILD_PACKAGES[@]}" "${EXITWATCH_RUN_PACKAGES[@]}"

BUILD=build/demo
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DEXITWATCH_BUILD_TESTS=OFF -DEXITWATCH_BUILD_BENCHMARKS=OFF >/dev/null
fi
echo "Building exitwatch (demo constants, $BUILD)..."
if ! cmake --build "$BUILD" --target exitwatch >"$BUILD/build.log" 2>&1; then
  tail -n 40 "$BUILD/build.log" >&2
  echo "the build failed (whole log: $BUILD/build.log)" >&2
  exit 1
fi

exec python3 demo/run_demo.py --exitwatch "$BUILD/platform/linux/exitwatch" "$@"
