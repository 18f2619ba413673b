#pragma once
// Unchecked bills of fourteen kinds, listed and deleted outright. What each
// kind lists and deletes is fixed here; table and column names never come
// from data. A kind whose tables the store does not hold lists nothing.
#include "RowSet.h"

#include <QString>
#include <QVector>

class Connection;

namespace BillDel {
struct Column {
    QString caption;
    int width = 0;   // twips
};

// The kinds the clearing knows (t_sign of `t_billno`).
bool isKnownKind(int sign);
// False when the kind is unknown or the store does not hold its tables.
bool kindAvailable(Connection &c, int sign);

// Unchecked bills of the kind, one row per bill, the bill number first; the
// columns carry the captions. Nothing for an unknown or unavailable kind.
RowSet listBills(Connection &c, int sign, QVector<Column> *columns = nullptr);
// The lines of one bill of the kind, the bill number first.
RowSet listLines(Connection &c, int sign, const QString &formNo, QVector<Column> *columns = nullptr);

// Deletes an unchecked bill, header first and its lines only when the header
// went, in one transaction. False, with nothing deleted, when the bill is
// gone or was checked meanwhile.
bool deleteBill(Connection &c, int sign, const QString &formNo);

// The kinds of `t_billno` by edition (0 retail, 1 wholesale, 2 full):
// columns typeid, typename, t_sign.
RowSet billKinds(Connection &c, int edition);
}
