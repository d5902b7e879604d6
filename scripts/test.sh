#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and runs the whole test suite. BUILD_DIR and CMAKE_ARGS may be set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${BUILD_DIR:-build}"
# Compiled objects are kept by ccache, keyed by paths relative to this tree, so a
# build after a small change, or in another clone, compiles only what changed.
# Ninja for a new build folder: it schedules the many small units better than make,
# and compiles each from the build folder, so one object serves every clone.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
  # The test programs' precompiled headers: cached as well, their macros and times taken as they are.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  launcher+=(-G Ninja)
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
# Most tests wait on replies and time-outs rather than compute: twice as many
# at once as there are processors (CTEST_JOBS may say otherwise).
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j"${CTEST_JOBS:-$(( $(nproc) * 2 ))}"
