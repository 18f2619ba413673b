#pragma once
// The head office's undelivered-drugs query: three work tables and the view
// over them.
//
// Each open window owns its rows of the work tables by its key (the
// workstation and the opening), so two windows never see or remove each
// other's rows:
//   StockByFdTmp         the stores' uploaded snapshot of the cut-off date;
//   FdTransNoInputStock  per drug, the base units on transfers to stores that
//                        the receiving store has not confirmed;
//   StockFdByDetail      per store and drug, the store's live stock in base
//                        units, pulled from its own database.
// VbrowStockandFdStocDb lists per window and drug 库存数量 (snapshot),
// 未配送数量 (undelivered) and 分店数量 (pulled), in stored counts.
#include "ConnValues.h"
#include "RowSet.h"

#include <QDate>
#include <QString>
#include <QStringList>

class Connection;

namespace FdWpsMediServer {
void registerAll();

struct WindowKey {
    QString workstation;
    QString opening;
};
// A new key for a window opened on this workstation.
WindowKey newWindowKey();

// The view's columns that hold stored counts, and the key columns a window
// does not show.
QStringList moneyColumns();
QStringList keyColumns();

// Replaces the window's snapshot and undelivered rows for one store (its id)
// or, with an empty id, for every store but the head office "1000", in one
// transaction. Throws DbError.
void fillWorkTables(Connection &c, const WindowKey &key, const QString &storeId, const QDate &cutOff);
// The window's rows of the view, by drug code. Throws DbError.
RowSet rows(Connection &c, const WindowKey &key);
// Removes the window's rows of the pulled stock, or of all three tables.
// Throws DbError.
void clearPulled(Connection &c, const WindowKey &key);
void clearWindow(Connection &c, const WindowKey &key);

// The stores a pull visits: one store by id, or (empty id) every store but
// `ownId`, in store-id order, with their connection values.
struct Store {
    QString fdId;
    ConnValues values;
};
QVector<Store> pullStores(Connection &c, const QString &storeId, const QString &ownId);
// The stock per drug (base units, lines with stock in the smallest unit) on
// a store's own database, keyed for the window and the store as
// StockFdByDetail takes them. Throws DbError.
RowSet branchStock(Connection &branch, const WindowKey &key, const QString &fdId);
}
