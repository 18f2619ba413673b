# A throwaway MariaDB server for the tests of the prescription-audit library,
# sourced by scripts/test.sh. It lives in one temporary folder (data, log and
# Unix socket), listens on no network address, and is removed by mdb_remove,
# which the caller runs from its EXIT trap. The machine's own servers, their
# configuration files and their accounts are never read or touched.
#
#   mdb_make     mariadb-install-db into a new temporary folder
#   mdb_start    start it; sets MDB_CONN (the tests' connection values)
#   mdb_remove   stop it and remove the folder

MDB_DIR= MDB_PASSWORD= MDB_CONN= MDB_RUNAS= MDB_PID=

mdb_check()
{
    if ! command -v mariadb-install-db >/dev/null || ! command -v mariadbd >/dev/null \
        && ! [ -x /usr/sbin/mariadbd ]; then
        echo "MariaDB server binaries not found (package mariadb-server-core)" >&2
        return 1
    fi
}

mdb_bin()
{
    if command -v mariadbd >/dev/null; then command -v mariadbd; else echo /usr/sbin/mariadbd; fi
}

mdb_make()
{
    mdb_check || return 1
    MDB_DIR=$(mktemp -d /tmp/corvalis-mdb.XXXXXX)
    mkdir -p "$MDB_DIR/sock"
    # The server will not run as root: as root it drops to "nobody" (the
    # folder is closed to everyone else), otherwise it runs as the caller.
    if [ "$(id -u)" = 0 ]; then
        MDB_RUNAS=nobody
        chown -R nobody: "$MDB_DIR"
    else
        MDB_RUNAS=$(id -un)
    fi
    chmod 0700 "$MDB_DIR"
    mariadb-install-db --no-defaults --datadir="$MDB_DIR/data" --user="$MDB_RUNAS" --skip-test-db \
        --auth-root-authentication-method=socket --auth-root-socket-user="$(id -un)" \
        >"$MDB_DIR/install.log" 2>&1 || {
        cat "$MDB_DIR/install.log" >&2
        return 1
    }
}

mdb_start()
{
    local sock="$MDB_DIR/sock/mysqld.sock" i
    "$(mdb_bin)" --no-defaults --datadir="$MDB_DIR/data" --user="$MDB_RUNAS" --socket="$sock" \
        --skip-networking --pid-file="$MDB_DIR/mysqld.pid" --log-error="$MDB_DIR/server.log" \
        --innodb-flush-log-at-trx-commit=2 --max-connections=200 >/dev/null 2>&1 &
    # Kept so a server that never wrote its pid file is still stopped.
    MDB_PID=$!
    for i in $(seq 1 120); do
        [ -S "$sock" ] && mariadb --no-defaults -S "$sock" -u root -e 'SELECT 1' >/dev/null 2>&1 && break
        sleep 0.5
    done
    if ! [ -S "$sock" ]; then
        cat "$MDB_DIR/server.log" >&2
        return 1
    fi
    # The tests' account: a password made for this run only, kept in the
    # tests' variable and nowhere else.
    MDB_PASSWORD=$(od -An -N18 -tx1 /dev/urandom | tr -d ' \n')
    mariadb --no-defaults -S "$sock" -u root <<SQL || return 1
CREATE USER 'corvalis'@'localhost' IDENTIFIED BY '$MDB_PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO 'corvalis'@'localhost' WITH GRANT OPTION;
SQL
    MDB_CONN="socket=$sock;user=corvalis;password=$MDB_PASSWORD"
}

mdb_remove()
{
    [ -n "$MDB_DIR" ] || return 0
    local pid=$MDB_PID
    if [ -f "$MDB_DIR/mysqld.pid" ]; then
        pid=$(cat "$MDB_DIR/mysqld.pid")
    fi
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 60); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.5
        done
        # Never left running over a removed folder.
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -rf "$MDB_DIR"
    MDB_DIR= MDB_PASSWORD= MDB_CONN= MDB_PID=
}
