#pragma once
// Stored procedures of the store database, written in C++ and registered by
// name. A procedure runs on its caller's connection and inside its caller's
// transaction, so the caller's rollback undoes all it did. A procedure that
// writes more than once opens a Transaction of its own, which joins the
// caller's when there is one. Result 0 is success; a refusal raises DbError.
#include "Connection.h"
#include "Money.h"

#include <QDateTime>
#include <QStringList>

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

// ---- the helpers of every subsystem's procedure bodies (one strict version each)
// A text argument; a missing one reads as empty.
QString argText(const QVariantList &args, int i);
// A whole-number argument; a missing one reads as 0.
int argInt(const QVariantList &args, int i);
// A money argument given as Money, as a decimal text or as a stored count;
// missing, null or blank reads as 0. A text that is no number is refused, and
// so is a floating-point number: money never passes through a double.
Money argMoney(const QVariantList &args, int i);
// Argument `pos` of line `i` of a call that sends many lines at once: a list
// argument holds one value per line; any other value stands for every line.
QVariant lineArg(const QVariantList &args, int pos, int i);
// How many lines a list argument holds; -1 for a single value.
int listSize(const QVariant &v);
// A text bound into a NOT NULL column: a null text would be bound as NULL,
// so it becomes the empty text.
QString emptyText(const QString &s);

// A bill's header row as a procedure finds it, read inside the caller's
// transaction and, with `lock`, locked until it ends: two workstations
// writing or checking one bill are served one after the other, the second
// seeing what the first wrote.
struct BillHeaderState {
    bool exists = false;
    bool checked = false;   // the checker column holds a user
    RowSet row;             // the header row (the checker and `columns`)
};
// Table and columns are plain names (letters, digits, underscores) written in
// the code, never input.
BillHeaderState billHeader(Connection &c, const QString &table, const QString &keyColumn, const QString &formNo,
                           bool lock = true, const QStringList &columns = {},
                           const QString &checkerColumn = QStringLiteral("CheckerID"));
// Raises `message` (DbError) for a checked bill: a checked bill is never
// written or checked again.
void refuseChecked(const BillHeaderState &s, const QString &message);
// Raises `missing` for a bill without header, `checked` for a checked one.
void requireOpenBill(const BillHeaderState &s, const QString &missing, const QString &checked);
}
