#pragma once
// The branch report views and queries of the store database: the transfers
// out to branches (VBrowFdTrans), the branch stock snapshots (VBrowFdStock),
// the transfers branches took in (VBrowFdTransInput), the sales beside the
// sales tasks (VFdRwInfo at the head office, VBrowRwINfo at a branch), the
// stock-movement and slow-seller queries, and the delivered settings of their
// print-outs.
//
// Quantities, prices and amounts are stored counts of ten-thousandths; the
// windows show them through RowSet::withMoney.
#include "Money.h"
#include "RowSet.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

class Connection;

namespace FdReportViews {
void registerSchema();

// The delivered column settings of the layouts these reports print on,
// written only where the layout has no settings yet: the user's own settings
// (and a layout another window delivered first) stay as they are.
void seedLayouts(Connection &c);
// The layout names seeded above.
QStringList layoutNames();

// The stored-count columns of the views and queries below.
QStringList transMoney();
QStringList stockMoney();
QStringList transInputMoney();
QStringList transBdMoney();
QStringList slowMoney();

// The stock-movement query: per sending stock room, drug and batch the
// quantity sent out on branch transfers created from `start` up to the end of
// the second `end` shows (DayRange), beside the batch's stock still in that room. `condition` (over
// a.FromStockID and b.MediID, placeholders only) narrows the bills before
// they are summed; its values follow in `conditionArgs`.
struct Statement {
    QString sql;
    QVariantList args;
};
Statement transBd(const QDateTime &start, const QDateTime &end, const QString &condition = QString(),
                  const QVariantList &conditionArgs = {});

// The slow sellers: the batches received in the period (after the start day
// began and before the end day began) still in stock, with what was sold of
// them from the start on. A branch reads its own receipts, sales and stock;
// the head office the transfers it sent to `storeId`, that store's uploaded
// sales and its snapshot of `snapshot`. `limit` keeps the batches sold at
// most that many base units.
struct SlowQuery {
    bool headOffice = false;
    QString storeId;
    QDate from;
    QDate to;
    QDate snapshot;
    std::optional<Money> limit;
};
RowSet slowSellers(Connection &c, const SlowQuery &q);

// The sales beside the tasks: the head office reads VFdRwInfo for the store
// `storeId` (two stores may share a name), a branch its own VBrowRwINfo with
// `storeId` shown as the store. Sales from `start` up to the end of the
// second `end` shows (DayRange),
// tasks lying wholly within the days of `start` and `end`, and `text` found in the drug's
// code, name, help code, maker or salesperson, or at the start of its
// in-store code.
struct TaskQuery {
    bool headOffice = false;
    QString storeId;
    QDateTime start;
    QDateTime end;
    QString text;
};
RowSet taskSales(Connection &c, const TaskQuery &q);
}
