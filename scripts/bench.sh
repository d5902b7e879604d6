#!/bin/bash
# Builds and runs the archive reading benchmark: the program's reading against
# a bare request/reply loop, over TCP on 127.0.0.1 and over a pseudo-terminal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j2 --target mirat-bench
"$build/bench/mirat-bench" "$@"
