#pragma once
// What the upload needs in every store database: the sent mark on the bill
// headers that lacked one, and the head office's copies of the bills, closings
// and users the branches send ("Fd" + the branch's table, `Fdid` first).
#include <QString>
#include <QStringList>

class Connection;

namespace UploadSchema {
void registerSchema();

// A table's columns as declared, in table order (plain names only).
struct DeclaredColumn {
    QString name;
    QString type;       // as the engine spells it, usable in a CREATE TABLE
    bool notNull = false;
};
QList<DeclaredColumn> declaredColumns(Connection &c, const QString &table);

// Creates `copy` with `Fdid VARCHAR(10) NOT NULL` first and then the columns
// of `source` in their order and declared types (without `leaveOut`), keyed
// by Fdid and `key`, so no row of a store can be there twice.
void createCopy(Connection &c, const QString &source, const QString &copy, const QStringList &key,
                const QStringList &leaveOut = {});
}
