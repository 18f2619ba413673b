// Settlement bills. Money columns are BIGINT counts of ten-thousandths
// (Money). JKFormDetail keeps due, settled and remaining amounts as absolute
// values and the write-off with its sign (negative on a return); the by-line
// lines keep every amount with the sign of their source bill.
#include "Migrations.h"
#include "SettleBills.h"
#include "SettleServer.h"
#include "UseList.h"

const SettleBills::Settlements &SettleServer::settlements()
{
    static const SettleBills::Settlements s{SettleBills::Partner::Supplier, QStringLiteral("GHS"), QStringLiteral("GHSID"),
                                            QStringLiteral("GHSName"), QStringLiteral("JKForm"), QStringLiteral("jkmform"),
                                            QStringLiteral("jhformno"), QStringLiteral("GHSID"), false};
    return s;
}

void SettleServer::registerSchema()
{
    Migrations::add(QStringLiteral("settlements"), 1,
                    SettleBills::tablesSql(settlements()));
    // 1 marks a by-line bill written as a purchase invoice.
    Migrations::add(QStringLiteral("settlements"), 3,
                    QStringLiteral("ALTER TABLE jkmform ADD COLUMN fpbill SMALLINT NOT NULL DEFAULT 0"));
    // A supplier named on a settlement is not deleted; nor a drug on a by-line bill.
    UseList::add(QStringLiteral("GHSID"), QStringLiteral("JKForm"), QStringLiteral("GHSID"));
    UseList::add(QStringLiteral("GHSID"), QStringLiteral("jkmform"), QStringLiteral("ghsid"));
    UseList::add(QStringLiteral("MediID"), QStringLiteral("jkmformdetail"), QStringLiteral("mediid"));
}
