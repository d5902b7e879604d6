#!/bin/bash
# Builds and runs a benchmark (not a test).
#   scripts/bench.sh [ARGS]          the archive reading: the program's reading against
#                                    a bare request/reply loop, over TCP on 127.0.0.1
#                                    and over a pseudo-terminal
#   scripts/bench.sh store [WHICH]   100,000 hourly records into SQLite and into a
#                                    throwaway PostgreSQL server; WHICH is "sqlite" or
#                                    "postgresql" to measure one of them alone
#   scripts/bench.sh fleet [METERS] [LATENCY_MS] [REPEATS]
#                                    a fleet round: 500 simulated meters, 20 ms replies,
#                                    mirat-read --jobs 1, 8, 32, 64 beside one process a
#                                    meter through xargs -P; wall time, peak memory, ratios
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
case "${1:-}" in
fleet)
  shift
  cmake --build "$build" -j2 --target mirat-fleet-bench
  exec "$build/bench/mirat-fleet-bench" "$@"
  ;;
esac
cmake --build "$build" -j2 --target mirat-bench
"$build/bench/mirat-bench" "$@"
