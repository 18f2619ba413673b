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
# A benchmark on the embedded engine, then on the cluster. The quick run only
# shows that each benchmark still runs, so there the two engines run side by
# side (their figures are not the ones to read), output in the same order.
both() {
  if [ "${args[0]:-}" = "--quick" ]; then
    local out rc=0
    out=$(mktemp)
    env -u CORVALIS_TEST_PG "$BIN/$1" "${args[@]}" >"$out" 2>&1 &
    local pid=$!
    "$BIN/$1" "${args[@]}" >"$out.pg" 2>&1 || rc=$?
    wait "$pid" || rc=$?
    cat "$out" "$out.pg"
    rm -f "$out" "$out.pg"
    return "$rc"
  fi
  env -u CORVALIS_TEST_PG "$BIN/$1" "${args[@]}"
  "$BIN/$1" "${args[@]}"
}
echo "-- start-up"
env -u CORVALIS_TEST_PG "$BIN/bench_startup" "${args[@]}"
echo "-- procedure calls"
both bench_procedures
echo "-- fingerprint library"
if [ "${1:-}" = "--quick" ]; then
  "$BIN/fpbench" --fingers 20 --impressions 4
else
  "$BIN/fpbench"
fi
echo "-- stock ledger"
both bench_stock_ledger
echo "-- stocktaking sheets"
both bench_stocktaking
echo "-- stock correction of 10,000 lines, saved and checked"
both bench_correction
echo "-- drug lookups"
env -u CORVALIS_TEST_PG "$BIN/bench_lookup" "${args[@]}"
echo "-- counter scan to filled line"
both bench_scan_to_line
echo "-- bill numbers and grid fill"
both bench_formno
echo "-- drug editor save"
both bench_medi_save
echo "-- drug catalogue"
both bench_catalogue
echo "-- print-out to PDF"
env -u CORVALIS_TEST_PG "$BIN/bench_printlayout" "${args[@]}"
echo "-- new branch store's prices"
both bench_fdprice
echo "-- goods receipt of 200 lines, saved and checked"
both bench_receipt
echo "-- wholesale sale of 200 lines, saved and checked, beside the receipt"
both bench_wholesale_sale
echo "-- stock warning limits window on all classes"
both bench_stocklimit
echo "-- price change bill of 500 lines for every store, saved and checked"
both bench_pricebill
echo "-- retail sale of 5 lines confirmed end to end"
both bench_sale_confirm
echo "-- day close over 5,000 receipts"
both bench_day_close
echo "-- sale of 5 lines audited and recorded through the prescription-audit library"
both bench_ordwell

echo "-- one day's upload of 500 branch stores replayed at the head office, then again"
both bench_branch_day

echo "-- the head office's branch reports over a day of 500 branches in its copies"
both bench_branch_reports

echo "-- the transfer report over one year of history: one month, and 含有 over 100,000 lines"
both bench_rpt_transform

echo "-- the period chart over one year of history: 12 months"
both bench_rpt_analy

echo "-- the document lists: a month of retail receipts, a drug's ledger over the year"
both bench_rpt_doclist

echo "-- the retail sales kinds over one year of history: by drug and by salesperson over the year, the line list of a day"
both bench_rpt_sales

echo "-- the profit reports over one year of history: by drug, and the preview by retail stock room"
both bench_rpt_profit

echo "-- the stock reports: stock on hand by drug (有库存) and the goods out over a year"
both bench_rpt_stock

echo "-- the retail stock report over one year of history"
both bench_rpt_stocksale

echo "-- the receipts summed by drug over one year of history (2,000,000 receipt lines)"
both bench_rpt_purchase

echo "-- the wholesale sales by drug over one year of 500,000 wholesale lines"
both bench_rpt_wholesale
