#!/usr/bin/env bash
# Starts the local PostgreSQL cluster for the tests and makes sure the test
# role exists. Prints the libpq connection string the tests take.
set -euo pipefail
ver=$(ls /usr/lib/postgresql | sort -n | tail -1)
if ! pg_lsclusters -h | awk '{print $1" "$2}' | grep -q "^$ver main$"; then
  pg_createcluster "$ver" main >/dev/null
fi
# Test data need not survive a crash: skip the disk flushes.
conf=/etc/postgresql/$ver/main/conf.d/corvalis-tests.conf
if [ ! -f "$conf" ]; then
  mkdir -p "$(dirname "$conf")"
  printf 'fsync = off\nsynchronous_commit = off\nfull_page_writes = off\nmax_connections = 200\n' > "$conf"
  pg_ctlcluster "$ver" main stop >/dev/null 2>&1 || true
fi
pg_ctlcluster "$ver" main start >/dev/null 2>&1 || pg_ctlcluster "$ver" main status >/dev/null
for _ in $(seq 1 30); do
  su postgres -c "psql -qAtc 'select 1'" >/dev/null 2>&1 && break
  sleep 1
done
PGUSER_=${CORVALIS_PG_USER:-corvalis}
PGPASS_=${CORVALIS_PG_PASSWORD:-corvalis}
su postgres -c "psql -qAtc \"DO \\\$\\\$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '$PGUSER_') THEN CREATE ROLE $PGUSER_ LOGIN SUPERUSER PASSWORD '$PGPASS_'; END IF; END\\\$\\\$\"" >/dev/null
echo "host=127.0.0.1 port=5432 user=$PGUSER_ password=$PGPASS_ dbname=postgres"
