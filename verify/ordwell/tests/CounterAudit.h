#pragma once
// The counter's audit tests read the audit tables where the library keeps
// them: the store's database on PostgreSQL, a file of their own beside an
// embedded store.
#include "AuditCodec.h"
#include "Connection.h"
#include "DBHandler.h"
#include "TestSupport.h"

#include <QDate>
#include <QFile>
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

// Today's counters A to G of store `shop`, deciphered; empty without a row.
inline QList<qint64> todaysCounters(TestStore &s, const char *phrase, const QString &shop)
{
    const auto day = auditRows(s, QStringLiteral("SELECT A, B, C, D, E, F, G FROM AuditInfo WHERE DpNo = ? AND AuditDate = ?"),
                               {shop, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))});
    QList<qint64> values;
    if (day.size() != 1)
        return values;
    const AuditCodec::CounterCipher cipher(phrase);
    for (const QVariant &v : day.first())
        values << cipher.decipher(v.toString()).value_or(-1);
    return values;
}

// What the library logged today in the program folder's "log".
inline QString todaysLog(TestStore &s)
{
    QFile log(s.env.file(QStringLiteral("log/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}
}
