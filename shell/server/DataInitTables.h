#pragma once
// The tables that data initialisation empties, named by the subsystems that
// own them: base information by the name the initialisation window passes
// ("MediInfo", "GHS", ...), the business data and the stock. Each subsystem's
// server adds its own at registration, so a later subsystem's tables are
// emptied with the rest. Nothing else names a table to empty.
#include <QString>
#include <QStringList>
#include <QVector>

class Connection;

namespace DataInitTables {
// A table to empty and the rows it keeps: a fixed condition written by the
// registering subsystem (empty: it keeps none).
struct Entry {
    QString table;
    QString keepWhere;
};

// Tables are emptied in the order registered: dependants first.
void addBase(const QString &name, const QStringList &tables);
// One table of a base-information name that keeps the rows of `keepWhere`.
void addBaseKeeping(const QString &name, const QString &table, const QString &keepWhere);
void addUseData(const QStringList &tables);
void addStock(const QStringList &tables);

bool hasBase(const QString &name);
QVector<Entry> base(const QString &name);
QVector<Entry> useData();
QVector<Entry> stock();

// The operator of an initialisation: an enabled user whose group holds the
// right of data initialisation, else DbError.
void requireOperator(Connection &c, const QString &operId);

// Empties each table of `entries` but the rows it keeps, in order, inside the
// caller's transaction. Throws DbError.
void empty(Connection &c, const QVector<Entry> &entries);
}
