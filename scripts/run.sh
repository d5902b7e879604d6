#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and starts it on the simulated instrument (--demo).
# Extra arguments go to the program; `scripts/run.sh --plain` starts it without the simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target mirat-modbus mirat-sim
args=(--demo)
if [ "${1:-}" = "--plain" ]; then args=(); shift; fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" ./build/src/mirat-modbus "${args[@]}" "$@"
fi
exec ./build/src/mirat-modbus "${args[@]}" "$@"
