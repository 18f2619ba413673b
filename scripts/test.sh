#!/usr/bin/env bash
# Installs, builds and runs every test: once on the embedded engine, once on
# PostgreSQL, the audit library's MariaDB cases, then the fingerprint fuzz run
# and the benchmarks' quick mode. PostgreSQL and MariaDB run in throwaway
# servers of this script's own (see scripts/pg-cluster.sh and
# scripts/mariadb-cluster.sh); the machine's clusters are checked to be left
# as they were.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Without debug information: every test links the whole system statically, and
# with it the test build needs some 18 GB of disk (without, under 2 GB).
export BUILD_TYPE=${BUILD_TYPE:-Release}
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
jobs=$(nproc)
# A connection string from the caller's environment would put the embedded
# engine's run on whatever server it names; PostgreSQL gets this script's own.
unset CORVALIS_TEST_PG CORVALIS_TEST_MYSQL
source scripts/pg-cluster.sh
source scripts/mariadb-cluster.sh
log=$(mktemp)
cleanup() { pgc_remove; mdb_remove; rm -f "$log"; }
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The machine's own PostgreSQL: a fingerprint of its configuration files and,
# for each running cluster, of its roles. Read only.
machine_pg_state()
{
    if [ -d /etc/postgresql ]; then
        (cd /etc/postgresql && find . -print0 | sort -z | xargs -0 stat -c '%n %a %U %G %s' \
            && find . -type f -print0 | sort -z | xargs -0 sha256sum) | sha256sum
    fi
    if [ "$(id -u)" = 0 ] && command -v pg_lsclusters >/dev/null; then
        pg_lsclusters -h 2>/dev/null | while read -r ver name port status _; do
            case $status in online*) ;; *) continue ;; esac
            echo "cluster $ver/$name roles:"
            runuser -u postgres -- psql -p "$port" -XAtqc 'SELECT rolname FROM pg_roles ORDER BY 1' postgres </dev/null \
                || echo "(unreadable)"
        done
    fi
}
machine_before=$(machine_pg_state)

status=0
echo "== tests on the embedded engine (SQLite)"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$jobs" | tee -a "$log" || status=1

echo "== tests on PostgreSQL (private cluster, fast settings)"
pgc_make
pgc_start fast
echo "cluster in $PGC_DIR, removed at the end"
CORVALIS_TEST_PG=$PGC_CONN ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$jobs" -L db \
    | tee -a "$log" || status=1

echo "== the audit library on MariaDB (private server, socket only)"
mdb_make
mdb_start
echo "server in $MDB_DIR, removed at the end"
CORVALIS_TEST_MYSQL=$MDB_CONN ctest --test-dir "$BUILD_DIR" --output-on-failure -L mariadb \
    | tee -a "$log" || status=1
mdb_remove

echo "== fingerprint fuzzing (sanitizers on)"
bash fingerprint/fuzz/run.sh "$BUILD_DIR/fuzz" || status=1

pgc_remove

echo "== benchmarks (quick; a second private cluster with PostgreSQL's durable defaults)"
bash scripts/bench.sh --quick || status=1

echo "== the machine's own PostgreSQL is as it was"
machine_after=$(machine_pg_state)
if [ "$machine_before" = "$machine_after" ]; then
    echo "unchanged"
else
    echo "CHANGED:"
    diff <(echo "$machine_before") <(echo "$machine_after") || true
    status=1
fi

# One closing line for both engines' runs together.
total=$(grep -Eo 'tests failed out of [0-9]+' "$log" | awk '{s += $5} END {print s + 0}')
failed=$(grep -Eo '[0-9]+ tests failed out of' "$log" | awk '{s += $1} END {print s + 0}')
echo "tests: $((total - failed)) passed, $failed failed"
exit $status
