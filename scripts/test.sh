#!/usr/bin/env bash
# Installs, builds and runs every test: once on the embedded engine, once on
# PostgreSQL, then the fingerprint fuzz run and the benchmarks' quick mode.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
jobs=$(nproc)

echo "== tests on the embedded engine (SQLite)"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$jobs"

echo "== tests on PostgreSQL"
CORVALIS_TEST_PG=$(bash scripts/start-postgres.sh)
export CORVALIS_TEST_PG
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$jobs" -L db

echo "== fingerprint fuzzing (sanitizers on)"
bash fingerprint/fuzz/run.sh "$BUILD_DIR/fuzz"

echo "== benchmarks (quick)"
bash scripts/bench.sh --quick
