// The rows of the client settlement print-outs and the column settings of
// their layouts. Amounts go out as exact decimal texts, a return's negative.
#include "DataEnv.h"
#include "Migrations.h"
#include "Money.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "SettleBills.h"
#include "SettleClients.h"

namespace {
QString dec(Money m)
{
    return m.toString(2);
}

// RptBatchJK(BJFormNo): one row per settled bill. The printed remainder is
// the amount due less the amount settled and the amount written off.
ProcResult RptBatchJK(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const RowSet rs = c.query(QStringLiteral("SELECT FormNo, RestMoney, SettleMoney, EraseMoney FROM BJFormDetail "
                                             "WHERE BJFormNo = ? ORDER BY FormNo"),
                              {no});
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        const QString formNo = rs.text(i, QStringLiteral("FormNo")).trimmed();
        const int sign = formNo.startsWith(QLatin1String("BT")) ? -1 : 1;
        const Money due = Money::fromStored(rs.value(i, QStringLiteral("RestMoney"))) * sign;
        const Money settled = Money::fromStored(rs.value(i, QStringLiteral("SettleMoney"))) * sign;
        // The write-off is kept with its sign already (negative on a return).
        const Money erased = Money::fromStored(rs.value(i, QStringLiteral("EraseMoney")));
        rows.push_back({formNo, dec(due), dec(settled), dec(due - settled - erased), dec(erased)});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("批发单据号"), QStringLiteral("应结金额"), QStringLiteral("结款金额"),
                                        QStringLiteral("剩余金额"), QStringLiteral("抹零金额")},
                                       rows));
}

// RptClientJKByMediForm(no): the by-line bill's lines with their source
// lines' quantity, price and amount.
ProcResult RptClientJKByMediForm(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(
        SettleBills::byLinePrintRows(Procedures::call(c, QStringLiteral("LoadBJkmFormDetail"), args).rows, QStringLiteral("批发金额")));
}

void seedLayouts(Connection &c)
{
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("批发结款单"),
        {{"批发单据号", 2400, "左", "S"}, {"应结金额", 1400, "右", "S"}, {"结款金额", 1400, "右", "S"},
         {"剩余金额", 1400, "右", "Y"}, {"抹零金额", 1400, "右", "Y"}});
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("批发按药品结款单"),
        {{"药品编码", 1000, "左", "S"}, {"药品名称", 1600, "左", "S"}, {"规格", 900, "左", "Y"},
         {"批号", 1000, "左", "Y"}, {"生产厂家", 1400, "左", "Y"}, {"单位", 500, "中", "Y"}, {"数量", 800, "右", "Y"},
         {"价格", 800, "右", "Y"}, {"批发金额", 1000, "右", "S"}, {"应结金额", 1000, "右", "S"},
         {"结款金额", 1000, "右", "S"}, {"剩余金额", 1000, "右", "Y"}, {"抹零金额", 1000, "右", "Y"}});
}
}

void ClientSettleServer::registerPrints()
{
    Procedures::add(QStringLiteral("RptBatchJK"), RptBatchJK);
    Procedures::add(QStringLiteral("RptClientJKByMediForm"), RptClientJKByMediForm);
    DataEnv::addCommand({QStringLiteral("RptBatchJK"), CmdKind::Procedure, QStringLiteral("RptBatchJK"),
                         {{QStringLiteral("BJFormNo"), ParamType::Text, 20}}, true});
    DataEnv::addCommand({QStringLiteral("RptClientJKByMedi"), CmdKind::Procedure, QStringLiteral("RptClientJKByMediForm"),
                         {{QStringLiteral("FormNo"), ParamType::Text, 20}}, true});
    Migrations::add(QStringLiteral("client_settlements"), 2, seedLayouts);
}
