#pragma once
// Where a master-data key is in use: per key (for example "StockID") the
// tables and columns that name it. A row that names the value keeps the
// master record from being deleted. Subsystems add their tables (stock rows,
// bill lines) once at start-up; the names are the program's own, never input.
#include <QString>
#include <QVector>

class Connection;

namespace UseList {
struct Use {
    QString table;
    QString column;
};

// Registers one more table and column naming values of the key (again is harmless).
void add(const QString &key, const QString &table, const QString &column);
QVector<Use> uses(const QString &key);
// The first table that names the value, empty when none does.
QString firstUse(Connection &c, const QString &key, const QString &value);
// Deletes the row of the table whose key column (named as the key) holds the
// value unless a listed table names it; test and delete are one transaction,
// the row locked for update before the test. False, with nothing deleted,
// when the value is in use.
bool deleteUnlessUsed(Connection &c, const QString &key, const QString &table, const QString &value);
// The first use of a master row (a new row that names it): share-locks the
// row for the caller's transaction, so a delete of it waits for the caller and
// then sees the use, or the use waits for the delete and finds no row. True
// when the row exists. Table and key are the program's own plain names.
bool lockForUse(Connection &c, const QString &key, const QString &table, const QString &value);
}
