#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs a benchmark. The first argument chooses which:
#   archive (the default)  the archive reading against a bare request/reply loop,
#                          over TCP on 127.0.0.1 and over a pseudo-terminal: time
#                          and CPU per record, then (with strace installed) a
#                          second run under strace for the client thread's
#                          system calls per exchange, by kind, beside the bare loop's
#                          (on mirat-read's event loop; QT_NO_GLIB= set empty runs
#                          it on GLib's, the window's)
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
#   monitor                the archive reading with the traffic monitor listening, open on an empty list and open on earlier frames, against it closed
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
bash "$root/scripts/install-deps.sh" bench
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
# Counts the system calls of the thread that writes the benchmark's marks,
# between each "begin" and "end" mark, by kind, per exchange (the end mark
# carries how many there were), for each of: tcp prog, tcp bare, pty prog, pty bare.
count_calls_per_exchange() {
  awk '
    $0 ~ /^[0-9]+ +write\(-1, "mirat-bench (begin|end) / {
      match($0, /"mirat-bench [^"]*"/)
      split(substr($0, RSTART + 1, RLENGTH - 2), word, " ")
      client = $1
      if (word[2] == "begin") { phase = word[3] " " word[4] }
      else { exchanges[phase] += word[5]; phase = "" }
      next
    }
    $1 != client || phase == "" { next }
    $2 ~ /^(<\.\.\.|\+\+\+|---)/ { next }
    {
      name = $2; sub(/\(.*/, "", name)
      calls[phase, name]++; total[name]++; calls[phase, "total"]++
    }
    END {
      split("tcp prog|tcp bare|pty prog|pty bare", phases, "|")
      printf "\nsystem calls per exchange, client thread (strace)\n%-16s", ""
      for (p = 1; p <= 4; ++p) if (exchanges[phases[p]] > 0) printf " %10s", phases[p]
      printf "\n"
      n = 0
      for (name in total) names[++n] = name
      # The most frequent first.
      for (i = 2; i <= n; ++i)
        for (j = i; j > 1 && total[names[j]] > total[names[j - 1]]; --j) {
          t = names[j]; names[j] = names[j - 1]; names[j - 1] = t
        }
      names[++n] = "total"
      for (i = 1; i <= n; ++i) {
        printf "%-16s", names[i]
        for (p = 1; p <= 4; ++p)
          if (exchanges[phases[p]] > 0) printf " %10.2f", calls[phases[p], names[i]] / exchanges[phases[p]]
        printf "\n"
      }
    }' "$1"
}

case "$mode" in
  archive)
    cmake --build "$build" -j2 --target mirat-bench
    "$build/bench/mirat-bench" "$@"
    if ! command -v strace >/dev/null; then
      echo "no strace: system calls per exchange not counted" >&2
      exit 0
    fi
    trace=$(mktemp)
    trap 'rm -f "$trace"' EXIT
    # The timing above comes from the plain run; the tracer slows this one down.
    strace -f -qq -s 64 -o "$trace" "$build/bench/mirat-bench" "$@" >/dev/null
    count_calls_per_exchange "$trace" ;;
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
