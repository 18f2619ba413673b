#!/usr/bin/env bash
# Runs the benchmarks and prints their figures. --quick runs smaller loads
# (CI uses it to check that every benchmark still runs).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BUILD_DIR:-build}/bin
args=("$@")
export QT_QPA_PLATFORM=offscreen
echo "-- start-up"
env -u CORVALIS_TEST_PG "$BIN/bench_startup" "${args[@]}"
echo "-- procedure calls"
env -u CORVALIS_TEST_PG "$BIN/bench_procedures" "${args[@]}"
if [ -n "${CORVALIS_TEST_PG:-}" ]; then
  "$BIN/bench_procedures" "${args[@]}"
fi
echo "-- fingerprint library"
if [ "${1:-}" = "--quick" ]; then
  "$BIN/fpbench" --fingers 20 --impressions 4
else
  "$BIN/fpbench"
fi
