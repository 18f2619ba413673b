#!/usr/bin/env bash
# Installs, builds and runs every test: once on the embedded engine, once on
# PostgreSQL, then the fingerprint fuzz run and the benchmarks' quick mode.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

echo "== tests on the embedded engine (SQLite)"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$jobs" | tee -a "$log"

echo "== tests on PostgreSQL"
CORVALIS_TEST_PG=$(bash scripts/start-postgres.sh)
export CORVALIS_TEST_PG
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$jobs" -L db | tee -a "$log"

echo "== fingerprint fuzzing (sanitizers on)"
bash fingerprint/fuzz/run.sh "$BUILD_DIR/fuzz"

echo "== benchmarks (quick)"
bash scripts/bench.sh --quick

# One closing line for both engines' runs together.
total=$(grep -Eo 'tests failed out of [0-9]+' "$log" | awk '{s += $5} END {print s + 0}')
failed=$(grep -Eo '[0-9]+ tests failed out of' "$log" | awk '{s += $1} END {print s + 0}')
echo "tests: $((total - failed)) passed, $failed failed"
