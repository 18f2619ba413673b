#pragma once
// The audit tables' definitions (AuditInfo, MessageQueue, MessageQueueInfo in
// their fixed column order) for one dialect: the store's schema steps, the
// embedded store's audit file and the MariaDB script use the same ones.
#include "AuditHandler.h"

#include <QStringList>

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
    s << ifNot + QStringLiteral("MessageQueue (\n"
                                "    DpNo VARCHAR(255) NOT NULL DEFAULT '',\n"
                                "    AuditDate VARCHAR(255) NOT NULL DEFAULT '',\n"
                                "    ApothecaryId VARCHAR(255) NOT NULL DEFAULT '',\n"
                                "    ApothecaryName VARCHAR(255) NOT NULL DEFAULT '',\n"
                                "    SellNo VARCHAR(255) NOT NULL\n)")
             + tail;
    s << ifNot + QStringLiteral("MessageQueueInfo (\n"
                                "    SellNo VARCHAR(255) NOT NULL,\n"
                                "    AuditDate VARCHAR(255) NOT NULL DEFAULT '',\n"
                                "    GoodsPzwh VARCHAR(255) NOT NULL DEFAULT '',\n"
                                "    GoodsTym VARCHAR(255) NOT NULL DEFAULT '',\n"
                                "    GoodsId VARCHAR(255) NOT NULL DEFAULT '',\n"
                                "    GoodsJx VARCHAR(255) NOT NULL DEFAULT '',\n"
                                "    GoodsForm VARCHAR(255) NOT NULL DEFAULT '',\n"
                                "    GoodsUnit VARCHAR(255) NOT NULL DEFAULT '',\n"
                                "    GoodsCount VARCHAR(255) NOT NULL DEFAULT '',\n"
                                "    GoodsPrice VARCHAR(255) NOT NULL DEFAULT ''\n)")
             + tail;
    s << QStringLiteral("CREATE INDEX IX_MessageQueue_SellNo ON MessageQueue (SellNo)");
    s << QStringLiteral("CREATE INDEX IX_MessageQueueInfo_SellNo ON MessageQueueInfo (SellNo)");
    if (d != D::MariaDb) {
        s[3].replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
        s[4].replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
    }
    return s;
}
