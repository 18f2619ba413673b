#pragma once
#include "ReportKinds.h"
// The database side of the document lists: the sixteen list kinds (1100 to
// 2002) with their captions and fixed list queries, the lines of one document
// chosen by its number's prefix, the drug ledger over the stock bookings
// (hsp_RptMediinoutstockByDetail), and the views and layout rows the
// documents' reprints read.
//
// Every statement is fixed text; the range, the document number and the drug
// code are bound values.
#include "RowSet.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class Connection;

namespace DocListServer {
void registerAll();

// The list kinds, in menu order.
QList<int> kinds();
bool isKind(int kind);
// The window caption of a kind; empty for a number that is no kind.
QString caption(int kind);
// The kind's merge list (1200 hands one empty name: nothing is merged).
QStringList mergeList(int kind);

// A fixed statement with its bound values. `money` names the result columns
// that hold stored counts (ten-thousandths); `finish` completes rows the
// statement cannot compute on both engines alike (line amounts, texts).
struct Statement {
    QString sql;
    QVariantList args;
    QStringList money;
    QString procedure;   // run this procedure with `args` instead of `sql`
    std::function<void(RowSet &)> finish;
    bool isEmpty() const { return sql.isEmpty() && procedure.isEmpty(); }
};

// The list query of a kind for the range (from the start's exact time up to
// the end of the end's second; kinds 2001 and 2002 compare whole dates, kind
// 1601 none). Empty for a number that is no kind.
Statement GetDocListSql(int kind, const QDateTime &start, const QDateTime &end);

// The lines of one document by the prefix of `no`; `no2` is the row's
// second list column (the settled bill of a settlement by drug line). In the
// ledger mode `no2` is a drug code and the drug's bookings between start and
// end are asked, whatever the code looks like. Empty when the document has no
// detail (LS, SY, TJ, PD, an unknown prefix, a settled bill of another kind).
Statement GetDocDetailSql(const QString &no, const QString &no2, const QDateTime &start, const QDateTime &end,
                          bool ledger);

// Runs a statement: its rows, money columns as Money, finished. Throws DbError.
RowSet run(Connection &c, const Statement &s);

// The reads of one print-out in one state of the store.
using Snapshot = ReportKinds::ReadSnapshot;

// The lines of a document for a print-out grouped by the top-level class of
// their drugs (the first two characters of the class id, named in
// MediClass): the document's classes and its lines, two bound queries read in
// one snapshot, each line given GroupClassID and GroupClassName, classes in
// order, lines by `orderColumn` within a class. `linesSql` names
// the drug of a line in `mediColumn`.
RowSet groupByTopClass(Connection &c, const QString &linesSql, const QVariantList &args, const QString &mediColumn,
                       const QString &orderColumn);

// The text of a stock booking's bill kind ("进货", "零售", ...).
QString billKindText(int billKind);
}
