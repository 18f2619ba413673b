#pragma once
// The counter's audit tests read the audit tables where the library keeps
// them: the store's database on PostgreSQL, a file of their own beside an
// embedded store.
#include "Connection.h"
#include "DBHandler.h"
#include "TestSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace OrdwellCounter {
// Rows of at most seven columns.
inline QList<QVariantList> auditRows(TestStore &s, const QString &sql, const QVariantList &args = {})
{
    QList<QVariantList> out;
    if (testingPostgres()) {
        const RowSet rs = s.conn().query(sql, args);
        for (int r = 0; r < rs.count(); ++r)
            out << QVariantList(rs.row(r).begin(), rs.row(r).end());
        return out;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(CDBHandler::auditFileFor(s.db.values().database));
        db.open();
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &a : args)
            q.addBindValue(a);
        q.exec();
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < 7 && q.value(i).isValid(); ++i)
                row << q.value(i);
            out << row;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return out;
}
}
