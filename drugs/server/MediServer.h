#pragma once
// The drug record: its save, prices, codes and delete, and the row of a drug
// as the drug catalogue's grid shows it.
#include "Connection.h"

#include <QString>
#include <QVector>

namespace MediServer {
// One column of the catalogue's drug rows: the grid caption (the result's
// column name) and its expression over the view vMediInfo, aliased M.
// Money-scaled columns come back as "0.000" text.
struct CatalogueColumn {
    const char *caption;
    const char *expression;
    bool money = false;
};
const QVector<CatalogueColumn> &catalogueColumns();
// The catalogue's drug rows for a condition over vMediInfo M (a fixed text of
// the caller with "?" placeholders), in grid column order.
RowSet catalogueRows(Connection &c, const QString &where, const QVariantList &args, const QString &orderBy = {});

// The key under which the in-use list names drugs.
inline QString useKey() { return QStringLiteral("MediID"); }
}
