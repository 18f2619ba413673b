#include "VerifyServer.h"
#include "AuditTables.h"
#include "Connection.h"
#include "Migrations.h"

namespace {
void tablesV1(Connection &c)
{
    // The approval number a prescription drug is listed by.
    c.execScript(QStringLiteral("ALTER TABLE RecipeEthicals ADD COLUMN ETH_PZWH VARCHAR(100)"));
    c.execScript(QStringLiteral("CREATE INDEX IX_RecipeEthicals_PZWH ON RecipeEthicals (ETH_PZWH)"));
    const QString blob = c.engine() == Engine::Postgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    // The pharmacists and their fingerprint templates; enrolled outside this program.
    c.execScript(QStringLiteral("CREATE TABLE apothecaryinfo (\n"
                          "    Id INTEGER NOT NULL PRIMARY KEY,\n"
                          "    DisphId VARCHAR(20),\n"
                          "    DpName VARCHAR(50),\n"
                          "    CIdCard VARCHAR(20),\n"
                          "    CSex VARCHAR(6),\n"
                          "    Postion VARCHAR(50),\n"
                          "    CEntCode VARCHAR(20),\n"
                          "    BData1 %1, BData2 %1, BData3 %1, BData4 %1\n)")
               .arg(blob));
    // An embedded store keeps the audit's own tables in a file of their own,
    // which the audit library makes; a server store keeps them here.
    if (c.engine() == Engine::Postgres)
        for (const QString &s : auditTableStatements(CAuditHandler::Dialect::Postgres))
            c.execScript(s);
}
}

void VerifyServer::registerAll()
{
    Migrations::add(QStringLiteral("verify"), 1, tablesV1);
    // The queue's columns were 255 wide, too narrow for the longest values
    // the store holds (a generic name of 80 characters is 640 digits).
    Migrations::add(QStringLiteral("verify"), 2, [](Connection &c) {
        if (c.engine() == Engine::Postgres)
            for (const QString &s : auditWideningStatements(CAuditHandler::Dialect::Postgres))
                c.execScript(s);
    });
    // The bills the day's counters hold, so that a record made again counts
    // nothing (a new store has it from the first step).
    Migrations::add(QStringLiteral("verify"), 3, [](Connection &c) {
        if (c.engine() == Engine::Postgres)
            c.execScript(auditRecordedTableStatement(CAuditHandler::Dialect::Postgres));
    });
}
