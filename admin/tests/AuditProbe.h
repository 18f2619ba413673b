#pragma once
// The backup tests audit sales as the counter's audit library does (its data
// handler on the store's engine) and read back the day's counters and queue:
// on the embedded engine they live in the audit file beside the store.
#include "AuditCodec.h"
#include "Connection.h"
#include "DBHandler.h"
#include "RegSettings.h"
#include "StoreBackup.h"
#include "TestSupport.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <memory>

namespace AuditProbe {
inline const char *phrase()
{
    return "backup-test-phrase";
}

inline const QString &shop()
{
    static const QString s = QStringLiteral("1000");
    return s;
}

inline QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// The counters are enciphered with the workstation's pass phrase.
inline void setUp()
{
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(phrase()));
}

inline std::unique_ptr<CDBHandler> open(const ConnValues &v)
{
    auto h = std::make_unique<CDBHandler>();
    h->setKind(3);
    // The counter's few seconds are its own; a busy test machine may take longer.
    h->setTimeLimit(120);
    QString text = QStringLiteral("Provider = MSdatashape;UID=") + v.user + QStringLiteral(";Driver={SQL Server};Database=")
                   + v.database + QStringLiteral(";Server=") + v.server;
    if (!v.port.trimmed().isEmpty())
        text += QLatin1Char(',') + v.port.trimmed();
    if (!h->Open(text, v.user, v.password))
        return nullptr;
    return h;
}

inline SaleLine line(const QString &sellNo)
{
    return SaleLine{sellNo,           today(),          QStringLiteral("国药准字H1001"), QStringLiteral("阿莫西林胶囊"),
                    QStringLiteral("1001"), QStringLiteral("胶囊剂"), QStringLiteral("0.25g"),        QStringLiteral("盒"),
                    QStringLiteral("1"),    QStringLiteral("11.00")};
}

// Before the sale's commit: the audit count C goes up and the bill is queued.
inline bool audit(CDBHandler &h, const QString &sellNo)
{
    return h.CheckRecordAndQueue(shop(), today(), 1, 0, sellNo, {line(sellNo)}) == 1;
}

inline bool audit(const ConnValues &v, const QString &sellNo)
{
    const auto h = open(v);
    return h && audit(*h, sellNo);
}

// After the commit: the recorded sales A go up.
inline bool record(CDBHandler &h)
{
    return h.SellRecord(shop(), today(), 1, 1, 0) == 1;
}

inline bool queued(const ConnValues &v, const QString &sellNo)
{
    const auto h = open(v);
    QString name, id;
    int flag = -1;
    return h && h->IsHaveSellNo(sellNo, name, id, flag) == 1 && flag == 1;
}

// Today's counters A to G of the shop, deciphered; empty without a row.
inline QList<qint64> counters(const ConnValues &v)
{
    const QString sql = QStringLiteral("SELECT A, B, C, D, E, F, G FROM AuditInfo WHERE DpNo = ? AND AuditDate = ?");
    QStringList texts;
    if (testingPostgres()) {
        Connection c(QStringLiteral("audit-probe"));
        if (!c.open(v))
            return {};
        const RowSet rs = c.query(sql, {shop(), today()});
        for (int i = 0; rs.count() == 1 && i < 7; ++i)
            texts << rs.value(0, i).toString();
    } else {
        const QString file = StoreBackup::auditFile(v.database);
        if (!QFile::exists(file))
            return {};
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("audit-probe"));
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(sql);
                q.addBindValue(shop());
                q.addBindValue(today());
                if (q.exec() && q.next())
                    for (int i = 0; i < 7; ++i)
                        texts << q.value(i).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("audit-probe"));
    }
    QList<qint64> out;
    const AuditCodec::CounterCipher cipher(phrase());
    for (const QString &t : std::as_const(texts))
        out << cipher.decipher(t).value_or(-1);
    return out;
}

// The audits made (C) and the sales recorded (A) today.
inline qint64 audited(const ConnValues &v)
{
    return counters(v).value(2);
}

inline qint64 recorded(const ConnValues &v)
{
    return counters(v).value(0);
}
}
