#pragma once
// Stored procedures of the store database, written in C++ and registered by
// name. A procedure runs on its caller's connection and inside its caller's
// transaction, so the caller's rollback undoes all it did. A procedure that
// writes more than once opens a Transaction of its own, which joins the
// caller's when there is one. Result 0 is success; a refusal raises DbError.
#include "Connection.h"
#include "Money.h"

#include <functional>

struct ProcResult {
    int ret = 0;
    bool hasRows = false;
    RowSet rows;

    static ProcResult ok(int ret = 0) { ProcResult r; r.ret = ret; return r; }
    static ProcResult withRows(RowSet rs) { ProcResult r; r.hasRows = true; r.rows = std::move(rs); return r; }
};

// Positional arguments; input-output arguments are written back in place.
using ProcFn = std::function<ProcResult(Connection &, QVariantList &args)>;

namespace Procedures {
void add(const QString &name, ProcFn fn);
bool has(const QString &name);
// Throws DbError when the procedure does not exist or fails.
ProcResult call(Connection &c, const QString &name, QVariantList &args);
inline ProcResult call(Connection &c, const QString &name, QVariantList &&args) { return call(c, name, args); }

// Argument helper for procedure bodies: a missing argument reads as empty.
QString argText(const QVariantList &args, int i);
// A money argument given as Money, as a decimal text or as a stored count;
// missing, null or blank reads as 0, a text that is no number is refused.
Money argMoney(const QVariantList &args, int i);
}
