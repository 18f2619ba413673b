#pragma once
// Requisitions of a store to the head office: the bill, its check, browse,
// load and print data, the shortage list of a store and the head office's
// requisition plan over the requisitions it has received.
#include "Connection.h"
#include "Money.h"
#include "RowSet.h"

#include <QDate>

namespace RequisitionServer {
// The right that allows checking a requisition (also its menu's).
constexpr int CheckRight = 62;

void registerAll();

// The shortage list of this store: drugs sold between `from` and `to` whose
// stock lasts fewer than `days` days at their average daily sale, with the
// quantity to ask for. `days` must be at least 1 (DbError otherwise).
RowSet shortageList(Connection &c, int days, const QDateTime &from, const QDateTime &to);

// The head office's plan: the requisitions received with a date from `from`
// to `to` summed per drug, set against the head office's stock, at the last
// purchase price per base unit. `filter`, when not empty, keeps the drugs
// whose id, help codes or name contain it (taken literally).
RowSet planList(Connection &c, const QDate &from, const QDate &to, const QString &filter);
}
