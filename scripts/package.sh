#!/usr/bin/env bash
# Builds the Debian package of the three programs into build/package/.
# Reuses the build tree of scripts/test.sh; BUILD_DIR may name another.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target mirat-modbus mirat-read mirat-sim
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >/dev/null
ls "$build"/package/*.deb
