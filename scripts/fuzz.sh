#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz and runs each
# for the given number of seconds, one after another. Prints per target the
# executions and the findings; a finding is kept under build-fuzz/findings/ and
# printed in hex, and the script then fails.
#
#   bash scripts/fuzz.sh [seconds per target, default 60] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
build="${FUZZ_BUILD_DIR:-build-fuzz}"

bash scripts/install-deps.sh fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRAT_FUZZ=ON -DMIRAT_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target fuzz_targets >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=(check_reply rtu_reply tcp_reply_header tcp_reply_assembly settings phone_book cp1251 str_to_int ip_address
           sim_request_handler sim_rtu_framer sim_tcp_framing frame_decoder)
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

printf '%-22s %14s %9s\n' target executions findings
failed=0
for target in "${targets[@]}"; do
  work="$build/corpus/$target"        # grows as the fuzzer learns; the seeds in the tree stay as they are
  findings="$build/findings/$target"
  rm -rf "$findings"
  mkdir -p "$work" "$findings"
  log="$build/fuzz-$target.log"
  seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  status=0
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=1024 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "${seeds[@]}" >"$log" 2>&1 || status=$?
  executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  count=$(find "$findings" -type f | wc -l)
  if [ "$status" -ne 0 ] && [ "$count" -eq 0 ]; then count=1; fi
  printf '%-22s %14s %9s\n' "$target" "${executions:-?}" "$count"
  if [ "$count" -ne 0 ]; then
    failed=1
    grep -E 'ERROR|property failed|runtime error|SUMMARY' "$log" | head -5 || tail -20 "$log"
    for input in "$findings"/*; do
      [ -f "$input" ] || continue
      echo "  input $input:"
      od -An -tx1 -v "$input" | sed 's/^/   /'
    done
  fi
done
exit "$failed"
