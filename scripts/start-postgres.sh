#!/usr/bin/env bash
# Starts this machine's PostgreSQL cluster (made with Debian's defaults when
# there is none) so that it can serve a store database, and waits until it
# takes connections. It changes no setting and creates no role: a store's
# login roles are made by its administrator. The tests never use this
# cluster; they run a throwaway one of their own (scripts/pg-cluster.sh).
set -euo pipefail
ver=$(ls /usr/lib/postgresql | sort -V | tail -1)
if ! pg_lsclusters -h | awk '{print $1" "$2}' | grep -q "^$ver main$"; then
  pg_createcluster "$ver" main >/dev/null
fi
# Earlier versions of the test script left speed settings here that give up
# crash safety; a store server must not run with them.
old=/etc/postgresql/$ver/main/conf.d/corvalis-tests.conf
if [ -f "$old" ]; then
  rm -f "$old"
  echo "removed $old (fsync off); restarting the cluster with its own settings"
  pg_ctlcluster "$ver" main stop >/dev/null 2>&1 || true
fi
pg_ctlcluster "$ver" main start >/dev/null 2>&1 || pg_ctlcluster "$ver" main status >/dev/null
port=$(pg_lsclusters -h | awk -v v="$ver" '$1 == v && $2 == "main" {print $3}')
for _ in $(seq 1 30); do
  if pg_isready -q -p "$port"; then
    if runuser -u postgres -- psql -p "$port" -XAtqc "SELECT 1 FROM pg_roles WHERE rolname = 'corvalis' AND rolsuper" postgres \
        </dev/null 2>/dev/null | grep -q 1; then
      echo "warning: the superuser role \"corvalis\" left by an earlier test run exists; drop it or change its password" >&2
    fi
    echo "PostgreSQL $ver/main runs on port $port"
    exit 0
  fi
  sleep 1
done
echo "PostgreSQL $ver/main did not start" >&2
exit 1
