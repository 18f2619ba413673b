#!/usr/bin/env bash
# Installs, builds and runs every test: once on the embedded engine, once on
# PostgreSQL, the audit library's MariaDB cases, then the fingerprint fuzz run
# and the benchmarks' quick mode. PostgreSQL and MariaDB run in throwaway
# servers of this script's own (see scripts/pg-cluster.sh and
# scripts/mariadb-cluster.sh); the machine's clusters are checked to be left
# as they were.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
bash scripts/install-deps.sh
ccache_dir=${CCACHE_DIR:-${HOME:-/root}/.cache/corvalis-ccache}
# The cache's counters from here on are this run's (the time summary shows them).
CCACHE_DIR=$ccache_dir ccache -z >/dev/null 2>&1 || true
t0=$SECONDS
bash scripts/build.sh
build_secs=$((SECONDS - t0))
BUILD_DIR=${BUILD_DIR:-build}
# Twice as many test programs as cores: a test spends much of its time
# waiting on its database server, its child processes or its windows, and on
# a small machine the cores would idle in those waits.
jobs=$(($(nproc) * 2))
# The tests' stores and program folders go to memory when there is room:
# a test's commits are flushed like any other, and a flush there costs
# nothing, so a slow or busy disk does not stretch the run.
if [ -z "${CORVALIS_TEST_TMP:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] \
    && [ "$(df -Pk /dev/shm | awk 'NR == 2 {print $4}')" -gt $((4 * 1024 * 1024)) ]; then
    CORVALIS_TEST_TMP=/dev/shm
fi
test_tmp=$(mktemp -d "${CORVALIS_TEST_TMP:-/tmp}/corvalis-tests.XXXXXX")
# Each schema is laid out once per run and copied for every test's store.
export CORVALIS_TEST_TEMPLATES=$test_tmp/templates
# A connection string from the caller's environment would put the embedded
# engine's run on whatever server it names; PostgreSQL gets this script's own.
unset CORVALIS_TEST_PG CORVALIS_TEST_MYSQL
source scripts/pg-cluster.sh
source scripts/mariadb-cluster.sh
log=$(mktemp)
cleanup() { pgc_remove; mdb_remove; rm -f "$log"; rm -rf "$test_tmp"; }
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
# ctest's own lines of each run, tagged with the engine, for the summary.
run_ctest()
{
    local engine=$1
    shift
    ctest --test-dir "$BUILD_DIR" --output-on-failure "$@" | tee -a "$log" | tee >(
        sed -nE "s/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/$engine \2 \1/p" >>"$times")
}
times=$(mktemp)
declare -A phase_secs
phases=()
phase()
{
    phases+=("$1")
    phase_secs[$1]=$2
}

echo "== tests on the embedded engine (SQLite)"
t0=$SECONDS
TMPDIR=$test_tmp run_ctest sqlite --parallel "$jobs" || status=1
phase "tests on SQLite" $((SECONDS - t0))

echo "== tests on PostgreSQL (private cluster, fast settings)"
t0=$SECONDS
pgc_make
pgc_start fast
echo "cluster in $PGC_DIR, removed at the end"
CORVALIS_TEST_PG=$PGC_CONN TMPDIR=$test_tmp run_ctest postgres --parallel "$jobs" -L db || status=1
phase "tests on PostgreSQL" $((SECONDS - t0))

echo "== the audit library on MariaDB (private server, socket only)"
t0=$SECONDS
mdb_make
mdb_start
echo "server in $MDB_DIR, removed at the end"
CORVALIS_TEST_MYSQL=$MDB_CONN TMPDIR=$test_tmp run_ctest mariadb -L mariadb || status=1
mdb_remove
phase "tests on MariaDB" $((SECONDS - t0))

echo "== fingerprint fuzzing (sanitizers on)"
t0=$SECONDS
bash fingerprint/fuzz/run.sh "$BUILD_DIR/fuzz" || status=1
phase "fingerprint fuzzing" $((SECONDS - t0))

pgc_remove

echo "== benchmarks (quick; a second private cluster with PostgreSQL's durable defaults)"
t0=$SECONDS
bash scripts/bench.sh --quick || status=1
phase "benchmarks (quick)" $((SECONDS - t0))

echo "== the machine's own PostgreSQL is as it was"
machine_after=$(machine_pg_state)
if [ "$machine_before" = "$machine_after" ]; then
    echo "unchanged"
else
    echo "CHANGED:"
    diff <(echo "$machine_before") <(echo "$machine_after") || true
    status=1
fi

# Where the time went, then one closing line for the engines' runs together.
echo "== time (on $(nproc) cores, load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-28s %6d s\n' "build" "$build_secs"
# Whether the compiler cache was cold (a fresh machine) or warm.
if command -v ccache >/dev/null; then
    CCACHE_DIR=$ccache_dir ccache -s 2>/dev/null \
        | grep -E '^ *(Hits|Misses|cache hit|cache miss)' | sed 's/^ */  compiler cache: /' || true
fi
for p in "${phases[@]}"; do
    printf '%-28s %6d s\n' "$p" "${phase_secs[$p]}"
done
printf '%-28s %6d s\n' "whole script" "$((SECONDS - started))"
echo "the ten slowest test programs:"
sort -k2,2 -rn "$times" | head -n 10 | awk '{printf "  %-40s %-9s %8.1f s\n", $3, $1, $2}'
rm -f "$times"
total=$(grep -Eo 'tests failed out of [0-9]+' "$log" | awk '{s += $5} END {print s + 0}')
failed=$(grep -Eo '[0-9]+ tests failed out of' "$log" | awk '{s += $1} END {print s + 0}')
echo "tests: $((total - failed)) passed, $failed failed"
exit $status
