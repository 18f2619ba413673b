#pragma once
// For benchmarks that set a figure against a durable commit: makes the
// connection's commits durable and says how durable they are.
#include "Connection.h"

#include <QString>

namespace Bench {
// SQLite: synchronous=FULL, the store database's own setting. PostgreSQL: the
// server's settings are used as they are (scripts/bench.sh starts a cluster
// with PostgreSQL's durable defaults); they are only read here.
inline QString makeDurable(Connection &c)
{
    if (c.engine() == Engine::Sqlite) {
        c.query(QStringLiteral("PRAGMA synchronous=FULL"));
        return QStringLiteral("SQLite (journal %1, synchronous %2)")
            .arg(c.scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                 c.scalar(QStringLiteral("PRAGMA synchronous")).toInt() == 2 ? QStringLiteral("FULL")
                                                                             : QStringLiteral("NOT FULL"));
    }
    const RowSet rs = c.query(QStringLiteral("SELECT current_setting('fsync'), current_setting('synchronous_commit')"));
    return QStringLiteral("PostgreSQL (fsync %1, synchronous_commit %2)")
        .arg(rs.value(0, 0).toString(), rs.value(0, 1).toString());
}
}
