#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs a benchmark. The first argument chooses which:
#   archive (the default)  the archive reading against a bare request/reply loop,
#                          over TCP on 127.0.0.1 and over a pseudo-terminal
#   store [WHICH]          100,000 hourly records into SQLite and into a throwaway
#                          PostgreSQL server; WHICH is "sqlite" or "postgresql" to
#                          measure one of them alone
#   fleet [METERS] [LATENCY_MS] [REPEATS]
#                          a fleet round: 500 simulated meters, 20 ms replies,
#                          mirat-read --jobs 1, 8, 32, 64 beside one process a
#                          meter through xargs -P; wall time, peak memory, ratios;
#                          then --jobs 32 with --metrics and --mqtt (a throwaway
#                          mosquitto on loopback) against it without them, and
#                          rounds of a fleet with silent meters and a degrading line
#   monitor                the archive reading with the traffic monitor open against it closed
#   chart                  opening and panning the chart of a 1300-record reading;
#                          `chart --shots DIR` also leaves pictures of the chart and the trend
#   startup                the program's window against an empty QMainWindow until each has painted
#   storewindow [--remake] [--shots DIR]
#                          the store window on 500 meters x 10,000 hourly records (the
#                          store is made once and kept in the build folder): first
#                          paint, the meters listed, a year of hours charted
#   shots DIR              no benchmark: pictures of the main window on the simulated instrument
# Further arguments go to the benchmark program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mode=archive
case "${1:-}" in
  archive|store|fleet|monitor|chart|startup|storewindow|shots) mode=$1; shift ;;
esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# A window needs a screen: a real one if there is one, else a virtual X server, else none at all.
with_screen() {
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$@"
  elif command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  else
    QT_QPA_PLATFORM=offscreen "$@"
  fi
}
case "$mode" in
  archive)
    cmake --build "$build" -j2 --target mirat-bench
    "$build/bench/mirat-bench" "$@" ;;
  store)
    cmake --build "$build" -j2 --target mirat-store-bench
    "$build/bench/mirat-store-bench" "$@" ;;
  fleet)
    cmake --build "$build" -j2 --target mirat-fleet-bench
    "$build/bench/mirat-fleet-bench" "$@" ;;
  monitor)
    cmake --build "$build" -j2 --target mirat-monitor-bench
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/mirat-monitor-bench" "$@" ;;
  chart)
    cmake --build "$build" -j2 --target mirat-chart-bench
    with_screen "$build/bench/mirat-chart-bench" "$@" ;;
  startup)
    cmake --build "$build" -j2 --target mirat-startup-bench
    with_screen "$build/bench/mirat-startup-bench" "$@" ;;
  storewindow)
    cmake --build "$build" -j2 --target mirat-storewindow-bench
    with_screen "$build/bench/mirat-storewindow-bench" "$@" ;;
  shots)
    cmake --build "$build" -j2 --target mirat-window-shots
    with_screen "$build/bench/mirat-window-shots" "$@" ;;
esac
