#!/usr/bin/env bash
# Runs the benchmarks and prints their figures. --quick runs smaller loads
# (CI uses it to check that every benchmark still runs).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BUILD_DIR:-build}/bin
args=("$@")
export QT_QPA_PLATFORM=offscreen
# PostgreSQL runs in a throwaway cluster of its own with PostgreSQL's default
# durable settings, so that a commit in a figure is a real durable commit.
source scripts/pg-cluster.sh
trap pgc_remove EXIT
trap 'exit 130' INT TERM HUP
pgc_make
pgc_start durable
export CORVALIS_TEST_PG=$PGC_CONN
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
echo "-- stock ledger"
env -u CORVALIS_TEST_PG "$BIN/bench_stock_ledger" "${args[@]}"
if [ -n "${CORVALIS_TEST_PG:-}" ]; then
  "$BIN/bench_stock_ledger" "${args[@]}"
fi
echo "-- stocktaking sheets"
env -u CORVALIS_TEST_PG "$BIN/bench_stocktaking" "${args[@]}"
if [ -n "${CORVALIS_TEST_PG:-}" ]; then
  "$BIN/bench_stocktaking" "${args[@]}"
fi
echo "-- stock correction of 10,000 lines, saved and checked"
env -u CORVALIS_TEST_PG "$BIN/bench_correction" "${args[@]}"
if [ -n "${CORVALIS_TEST_PG:-}" ]; then
  "$BIN/bench_correction" "${args[@]}"
fi
echo "-- drug lookups"
env -u CORVALIS_TEST_PG "$BIN/bench_lookup" "${args[@]}"
echo "-- counter scan to filled line"
env -u CORVALIS_TEST_PG "$BIN/bench_scan_to_line" "${args[@]}"
if [ -n "${CORVALIS_TEST_PG:-}" ]; then
  "$BIN/bench_scan_to_line" "${args[@]}"
fi
echo "-- bill numbers and grid fill"
env -u CORVALIS_TEST_PG "$BIN/bench_formno" "${args[@]}"
if [ -n "${CORVALIS_TEST_PG:-}" ]; then
  "$BIN/bench_formno" "${args[@]}"
fi
echo "-- drug editor save"
env -u CORVALIS_TEST_PG "$BIN/bench_medi_save" "${args[@]}"
if [ -n "${CORVALIS_TEST_PG:-}" ]; then
  "$BIN/bench_medi_save" "${args[@]}"
fi
echo "-- drug catalogue"
env -u CORVALIS_TEST_PG "$BIN/bench_catalogue" "${args[@]}"
if [ -n "${CORVALIS_TEST_PG:-}" ]; then
  "$BIN/bench_catalogue" "${args[@]}"
fi
echo "-- print-out to PDF"
env -u CORVALIS_TEST_PG "$BIN/bench_printlayout" "${args[@]}"
echo "-- new branch store's prices"
env -u CORVALIS_TEST_PG "$BIN/bench_fdprice" "${args[@]}"
if [ -n "${CORVALIS_TEST_PG:-}" ]; then
  "$BIN/bench_fdprice" "${args[@]}"
fi
echo "-- goods receipt of 200 lines, saved and checked"
env -u CORVALIS_TEST_PG "$BIN/bench_receipt" "${args[@]}"
if [ -n "${CORVALIS_TEST_PG:-}" ]; then
  "$BIN/bench_receipt" "${args[@]}"
fi
echo "-- stock warning limits window on all classes"
env -u CORVALIS_TEST_PG "$BIN/bench_stocklimit" "${args[@]}"
if [ -n "${CORVALIS_TEST_PG:-}" ]; then
  "$BIN/bench_stocklimit" "${args[@]}"
fi
echo "-- price change bill of 500 lines for every store, saved and checked"
env -u CORVALIS_TEST_PG "$BIN/bench_pricebill" "${args[@]}"
if [ -n "${CORVALIS_TEST_PG:-}" ]; then
  "$BIN/bench_pricebill" "${args[@]}"
fi
