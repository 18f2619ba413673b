#pragma once
// The download of the head office's master data, prices, settings and branch
// tasks into a store, table by table, through exchange files of the "accept"
// folder. Each table is cleared and replayed in one local transaction, so a
// failed table stays as it was.
#include "ExchangeFile.h"

#include <QDate>
#include <QSet>

namespace BranchDownload {

enum class Box { MediInfo, MediPrice, TcMedi, MediType, Client, Factory, Ghs, FdInfo, Rw, Hyr, SystemSet,
                 MediSaleDj, MediChangePrice };

struct Options {
    QSet<Box> boxes;
    QDate rwFrom;                 // the first day of the branch tasks (Rw)
    QString storeId;              // this store
    short storeType = 0;          // FdInfo.FdType of this store: 0 branch, 1 head office, 2 franchise;
                                  // -1 (no FdInfo row) downloads as the head office
    QString acceptFolder;         // where the files go
    Exchange::Progress progress;
};

// Replaces each ticked table as a whole, in the fixed order; a head-office
// query without rows keeps the local table. Throws at the first failure: the
// tables before it stay done, the failed one stays as it was. The failure is
// already in the error log (module = table name, procedure "数据更新"), and
// its text holds none of the stores' passwords.
void fullUpdate(Connection &local, Connection &head, const Options &o);

// Adds the head office's rows the store lacks for the main master tables and
// replaces the others as the full update does. Goes on past a failed table,
// logged (module = table name, procedure "每日提示数据差异更新失败"); returns
// the names of the tables that failed (empty when all went well).
QStringList differentialUpdate(Connection &local, Connection &head, const Options &o);

// Adds the head office's rows of `table` whose key (`keyField`, and
// `keyField2` when not empty) the store lacks; rows the store has stay as they
// are. Returns the rows added. Throws on failure (nothing of it added).
int AddMissingRows(Connection &local, Connection &head, const QString &table, const QString &keyField,
                   const QString &keyField2, const Options &o, const QString &label = {});

// Moves the price changes waiting at the head office for this store into the
// local FdMediPrice_tmp (a change replaces the waiting one of its drug and
// unit; the others wait until applied) and then deletes at the
// head office exactly the rows it moved. Nothing waiting leaves
// FdMediPrice_tmp alone. Returns the rows moved. Throws on failure.
int PullPriceChanges(Connection &local, Connection &head, const Options &o, const QString &label = {});

}
