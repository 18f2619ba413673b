# A throwaway PostgreSQL cluster for the tests and benchmarks, sourced by
# scripts/test.sh and scripts/bench.sh. It lives in one temporary folder
# (data, log and Unix socket), listens on no network address, and is removed
# by pgc_remove, which the caller runs from its EXIT trap. The machine's own
# clusters, their configuration and their roles are never touched.
#
#   pgc_make                 initdb into a new temporary folder
#   pgc_start fast|durable   start it; sets PGC_CONN (the tests' libpq string)
#   pgc_stop                 stop it (the data stays for another start)
#   pgc_remove               stop it and remove the folder

PGC_DIR= PGC_PORT= PGC_USER= PGC_PASSWORD= PGC_CONN=

# The server binaries of the newest installed version.
pgc_bin()
{
    local d
    d=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
    if [ -z "$d" ]; then
        echo "PostgreSQL server binaries not found (package postgresql)" >&2
        return 1
    fi
    echo "$d"
}

# The server refuses to run as root: as root, run it as the postgres system
# user; otherwise as the invoking user.
pgc_as()
{
    if [ "$(id -u)" = 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# A TCP port nobody listens on. The cluster listens on its socket only; the
# port just names that socket, kept free so it can never meet another server.
pgc_free_port()
{
    local p used
    used=$(ss -Htlnu 2>/dev/null | awk '{print $5}' | sed 's/.*://' | sort -u)
    for _ in $(seq 1 200); do
        p=$((20000 + RANDOM % 40000))
        if ! grep -qx "$p" <<<"$used"; then
            echo "$p"
            return 0
        fi
    done
    return 1
}

pgc_make()
{
    local bin
    bin=$(pgc_bin) || return 1
    # /tmp: reachable by the postgres user, and short enough for a socket path.
    PGC_DIR=$(mktemp -d /tmp/corvalis-pg.XXXXXX)
    mkdir -p "$PGC_DIR/sock"
    if [ "$(id -u)" = 0 ]; then
        chown -R postgres: "$PGC_DIR"
        PGC_USER=postgres
    else
        PGC_USER=$(id -un)
    fi
    chmod 0700 "$PGC_DIR"
    PGC_PORT=$(pgc_free_port) || return 1
    # Only the owner (and root) can reach the socket's folder. The superuser
    # still gives its password, so the tests that check a wrong one is
    # refused mean something; it is new for each cluster and goes no further
    # than the tests' variable. Roles the tests make come in by trust.
    PGC_PASSWORD=$(od -An -N18 -tx1 /dev/urandom | tr -d ' \n')
    (umask 077 && printf '%s\n' "$PGC_PASSWORD" >"$PGC_DIR/pw")
    if [ "$(id -u)" = 0 ]; then
        chown postgres: "$PGC_DIR/pw"
    fi
    pgc_as "$bin/initdb" -D "$PGC_DIR/data" -U "$PGC_USER" --pwfile="$PGC_DIR/pw" -E UTF8 --locale=C.UTF-8 \
        --no-sync --auth-local=trust --auth-host=reject >"$PGC_DIR/initdb.log" 2>&1 || {
        rm -f "$PGC_DIR/pw"
        cat "$PGC_DIR/initdb.log" >&2
        return 1
    }
    rm -f "$PGC_DIR/pw"
    pgc_as sh -c "{ printf 'local all %s scram-sha-256\n' '$PGC_USER'; cat '$PGC_DIR/data/pg_hba.conf'; } \
        >'$PGC_DIR/data/pg_hba.new' && mv '$PGC_DIR/data/pg_hba.new' '$PGC_DIR/data/pg_hba.conf'"
}

# fast: the tests' data need not survive a crash, so the disk flushes are
# skipped. durable: PostgreSQL's defaults (fsync and synchronous_commit on),
# for benchmarks that compare with a real durable commit. Either way the
# settings go on the command line only.
pgc_start()
{
    local mode=${1:-fast} bin opts
    bin=$(pgc_bin) || return 1
    opts="-p $PGC_PORT -c listen_addresses='' -c unix_socket_directories='$PGC_DIR/sock' -c max_connections=400"
    if [ "$mode" = fast ]; then
        opts="$opts -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    fi
    pgc_as "$bin/pg_ctl" -D "$PGC_DIR/data" -l "$PGC_DIR/server.log" -w -t 60 -o "$opts" start >/dev/null || {
        cat "$PGC_DIR/server.log" >&2
        return 1
    }
    PGC_CONN="host=$PGC_DIR/sock port=$PGC_PORT user=$PGC_USER password=$PGC_PASSWORD dbname=postgres"
}

pgc_stop()
{
    [ -n "$PGC_DIR" ] && [ -f "$PGC_DIR/data/postmaster.pid" ] || return 0
    pgc_as "$(pgc_bin)/pg_ctl" -D "$PGC_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
}

pgc_remove()
{
    [ -n "$PGC_DIR" ] || return 0
    pgc_stop
    rm -rf "$PGC_DIR"
    PGC_DIR=
}
