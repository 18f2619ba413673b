#pragma once
// The audit tables' definitions (AuditInfo, MessageQueue, MessageQueueInfo in
// their fixed column order, and SellRecorded) for one dialect: the store's
// schema steps, the embedded store's audit file and the MariaDB script use
// the same ones.
//
// Every queue value is stored scrambled in hexadecimal, byte by byte of the
// national code page, where one character takes up to four bytes (GB18030):
// eight digits a character. A queue column is as wide as eight times the
// store column its value comes from (never narrower than the 255 it had).
#include "AuditHandler.h"

#include <QList>
#include <QStringList>

namespace AuditTables {
struct QueueColumn {
    const char *table;
    const char *column;
    // The longest value, in characters, the store can give the column.
    int storeChars;
    // Where it comes from, for the reader.
    const char *source;
};

// Digits the stored form of `chars` characters may take.
constexpr int storedWidth(int chars)
{
    return chars * 4 * 2;
}

constexpr int columnWidth(int storeChars)
{
    return storedWidth(storeChars) > 255 ? storedWidth(storeChars) : 255;
}

// The queue's columns in table order.
inline const QList<QueueColumn> &queueColumns()
{
    static const QList<QueueColumn> columns{
        {"MessageQueue", "DpNo", 10, "FdInfo.FdID"},
        {"MessageQueue", "AuditDate", 10, "yyyy-MM-dd"},
        {"MessageQueue", "ApothecaryId", 20, "apothecaryinfo.CIdCard"},
        {"MessageQueue", "ApothecaryName", 50, "apothecaryinfo.DpName"},
        {"MessageQueue", "SellNo", 20, "SaleForm.SaleFormNo"},
        {"MessageQueueInfo", "SellNo", 20, "SaleForm.SaleFormNo"},
        {"MessageQueueInfo", "AuditDate", 10, "yyyy-MM-dd"},
        {"MessageQueueInfo", "GoodsPzwh", 60, "MediInfo.AllowNo"},
        {"MessageQueueInfo", "GoodsTym", 80, "MediInfo.MediName"},
        {"MessageQueueInfo", "GoodsId", 20, "MediInfo.MediID"},
        {"MessageQueueInfo", "GoodsJx", 40, "MediType.TypeName"},
        {"MessageQueueInfo", "GoodsForm", 60, "MediInfo.Spec"},
        {"MessageQueueInfo", "GoodsUnit", 10, "MediUnit.UnitName"},
        // A quantity or price of ten-thousandths as decimal text: at most
        // "-922337203685477.5808".
        {"MessageQueueInfo", "GoodsCount", 21, "SaleFormDetail.Quantity"},
        {"MessageQueueInfo", "GoodsPrice", 21, "SaleFormDetail.SalePrice"},
    };
    return columns;
}

inline QString columnDefinition(const QueueColumn &c)
{
    const bool key = QLatin1String(c.column) == QLatin1String("SellNo");
    return QStringLiteral("%1 VARCHAR(%2) NOT NULL%3")
        .arg(QLatin1String(c.column))
        .arg(columnWidth(c.storeChars))
        .arg(key ? QString() : QStringLiteral(" DEFAULT ''"));
}
}

// The bills whose sale the day's counters already hold, keyed by the bill
// number as the queue keys it (scrambled): a record made again (a counter
// that died before it knew the first one had been made) counts nothing.
inline QString auditRecordedTableStatement(CAuditHandler::Dialect d)
{
    int width = 255;
    for (const AuditTables::QueueColumn &c : AuditTables::queueColumns())
        if (QLatin1String(c.column) == QLatin1String("SellNo"))
            width = AuditTables::columnWidth(c.storeChars);
    return QStringLiteral("CREATE TABLE IF NOT EXISTS SellRecorded (\n"
                          "    SellNo VARCHAR(%1) NOT NULL PRIMARY KEY,\n"
                          "    AuditDate VARCHAR(20) NOT NULL\n)%2")
        .arg(width)
        .arg(d == CAuditHandler::Dialect::MariaDb ? QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4") : QString());
}

inline QStringList auditTableStatements(CAuditHandler::Dialect d)
{
    using D = CAuditHandler::Dialect;
    const QString tail = d == D::MariaDb ? QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4") : QString();
    const QString ifNot = QStringLiteral("CREATE TABLE IF NOT EXISTS ");
    QStringList s;
    s << ifNot + QStringLiteral("AuditInfo (\n"
                                "    DpNo VARCHAR(40) NOT NULL,\n"
                                "    AuditDate VARCHAR(20) NOT NULL,\n"
                                "    A VARCHAR(64), B VARCHAR(64), C VARCHAR(64), D VARCHAR(64),\n"
                                "    E VARCHAR(64), F VARCHAR(64), G VARCHAR(64),\n"
                                "    PRIMARY KEY (DpNo, AuditDate)\n)")
             + tail;
    for (const char *table : {"MessageQueue", "MessageQueueInfo"}) {
        QStringList cols;
        for (const AuditTables::QueueColumn &c : AuditTables::queueColumns())
            if (QLatin1String(c.table) == QLatin1String(table))
                cols << QStringLiteral("    ") + AuditTables::columnDefinition(c);
        s << ifNot + QLatin1String(table) + QStringLiteral(" (\n") + cols.join(QStringLiteral(",\n"))
                 + QStringLiteral("\n)") + tail;
    }
    s << QStringLiteral("CREATE INDEX IX_MessageQueue_SellNo ON MessageQueue (SellNo)");
    s << QStringLiteral("CREATE INDEX IX_MessageQueueInfo_SellNo ON MessageQueueInfo (SellNo)");
    if (d != D::MariaDb) {
        s[3].replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
        s[4].replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
    }
    s << auditRecordedTableStatement(d);
    return s;
}

// For tables laid out before the widths above: widens every queue column
// that is narrower (the embedded file needs none: it holds any length).
inline QStringList auditWideningStatements(CAuditHandler::Dialect d)
{
    using D = CAuditHandler::Dialect;
    QStringList s;
    for (const AuditTables::QueueColumn &c : AuditTables::queueColumns()) {
        if (AuditTables::columnWidth(c.storeChars) <= 255)
            continue;
        if (d == D::Postgres)
            s << QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE VARCHAR(%3)")
                     .arg(QLatin1String(c.table), QLatin1String(c.column))
                     .arg(AuditTables::columnWidth(c.storeChars));
        else if (d == D::MariaDb)
            s << QStringLiteral("ALTER TABLE %1 MODIFY %2").arg(QLatin1String(c.table), AuditTables::columnDefinition(c));
    }
    return s;
}
