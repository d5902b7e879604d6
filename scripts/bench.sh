#!/bin/bash
# Builds and runs a benchmark (not a test).
#   scripts/bench.sh [ARGS]          the archive reading: the program's reading against
#                                    a bare request/reply loop, over TCP on 127.0.0.1
#                                    and over a pseudo-terminal
#   scripts/bench.sh store [WHICH]   100,000 hourly records into SQLite and into a
#                                    throwaway PostgreSQL server; WHICH is "sqlite" or
#                                    "postgresql" to measure one of them alone
#   scripts/bench.sh monitor         the archive reading with the traffic monitor open
#                                    against it closed
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ "${1:-}" = "store" ]; then
  shift
  cmake --build "$build" -j2 --target mirat-store-bench
  exec "$build/bench/mirat-store-bench" "$@"
fi
if [ "${1:-}" = "monitor" ]; then
  shift
  cmake --build "$build" -j2 --target mirat-monitor-bench
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} exec "$build/bench/mirat-monitor-bench" "$@"
fi
cmake --build "$build" -j2 --target mirat-bench
"$build/bench/mirat-bench" "$@"
