#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A long archive reading through mirat-read against the simulated meter with
# mixed faults (drops, late and split replies, wrong identifiers, bad CRCs; over
# TCP the tail of a split reply goes after the reply to the next request, as a
# server does that answers a retry before finishing the earlier reply),
# compared byte for byte with the same reading of a fault-free meter.
# Not a test: it takes minutes. Prints, per interface, the records read, the
# faults injected, the retries they cost and the wrong bytes in the report.
#
#   bash scripts/soak.sh [tcp-records] [pty-records] [fault-rate] [seed]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
tcp_records=${1:-10000}
pty_records=${2:-1000}
rate=${3:-0.05}
seed=${4:-1}
timeout_ms=250
late_ms=$((timeout_ms + 80))

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target mirat-sim mirat-read >/dev/null
sim=$build/src/sim/mirat-sim
reader=$build/src/cli/mirat-read
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# Starts the simulator with its arguments; sets $endpoint (the line it prints for
# the interface asked for) and $sim_pid.
start_sim() {
  local kind=$1; shift
  local log=$work/sim-$RANDOM.log
  "$sim" "$@" >"$log.out" 2>"$log.err" &
  sim_pid=$!
  for _ in $(seq 200); do grep -q '^READY' "$log.out" 2>/dev/null && break; sleep 0.05; done
  endpoint=$(awk -v k="$kind" '$1 == k { print $2; exit }' "$log.out")
  sim_err=$log.err
}

stop_sim() {
  kill -INT "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
}

# One reading into folder $1 with the connection options that follow.
read_archive() {
  local out=$1; shift
  mkdir -p "$out"
  "$reader" archive hourly --quiet --out "$out" --timeout "$timeout_ms" "$@" >"$out.stdout" 2>"$out.stderr"
}

soak() {
  local name=$1 kind=$2 records=$3
  local where=(--tcp 127.0.0.1:0)
  [ "$kind" = PTY ] && where=(--rtu-pty)
  local connect=()

  start_sim "$kind" "${where[@]}" --hourly-records "$records" --seed "$seed"
  [ "$kind" = PTY ] && connect=(--serial "$endpoint" --address 1 --delay 0) || connect=(--tcp "$endpoint")
  read_archive "$work/$name-clean" "${connect[@]}"
  stop_sim

  local interleave=()
  [ "$kind" = TCP ] && interleave=(--interleave-splits 1)
  start_sim "$kind" "${where[@]}" --hourly-records "$records" --fault-rate "$rate" --seed "$seed" --late-ms "$late_ms" \
    "${interleave[@]}"
  [ "$kind" = PTY ] && connect=(--serial "$endpoint" --address 1 --delay 0) || connect=(--tcp "$endpoint")
  local started=$SECONDS
  local code=0
  read_archive "$work/$name-faults" "${connect[@]}" || code=$?
  local seconds=$((SECONDS - started))
  stop_sim
  local stats
  stats=$(grep '^stats' "$sim_err" | tail -1)

  local clean faulty wrong requests faults
  clean=$(ls "$work/$name-clean"/*.txt)
  faulty=$work/$name-faults/$(basename "$clean")
  if [ -f "$faulty" ]; then
    wrong=$(cmp -l "$clean" "$faulty" 2>/dev/null | wc -l)
    [ "$(stat -c %s "$clean")" = "$(stat -c %s "$faulty")" ] || wrong="$wrong (and the sizes differ)"
  else
    wrong="no report (exit $code)"
  fi
  requests=$(sed -n 's/.*requests=\([0-9]*\).*/\1/p' <<<"$stats")
  faults=$(awk '{ n = 0; for (i = 2; i <= NF; ++i) { split($i, kv, "="); if (kv[1] != "requests" && kv[1] != "replies" && kv[1] != "overlaps") n += kv[2] } print n }' <<<"$stats")
  printf '%-4s records %6d  exit %d  %4d s  faults injected %5d  retries %5d  wrong bytes %s\n' \
    "$name" "$records" "$code" "$seconds" "$faults" "$((requests - records - 1))" "$wrong"
  printf '     %s\n' "$stats"
}

echo "fault rate $rate, seed $seed, reply time-out $timeout_ms ms, late replies $late_ms ms, TCP split tails after the next reply"
soak tcp TCP "$tcp_records"
soak pty PTY "$pty_records"
