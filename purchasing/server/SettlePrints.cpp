// The rows of the settlement print-outs and the column settings of their
// layouts. Amounts go out as exact decimal texts, a return's negative.
#include "DataEnv.h"
#include "Migrations.h"
#include "Money.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "SettleBills.h"
#include "SettleServer.h"

#include <vector>

namespace {
// Builds the rows of two settlement print-outs and the column settings of their layouts.
// registerPrints ties it together: it registers both row builders as procedures, adds a command
// that runs each one for a settlement number, and hands the layout seeding to the migrations. The
// by-bill rows are queried and signed here, while the by-line rows are reshaped from those of
// LoadJKmFormDetail. The Chinese column titles appear both in the rows and in the layouts, so a
// title changed in one place has to change in the other.
QString dec(Money m)
{
    return m.toString(2);
}

// vRptDJJKForm(JKFormNo): one row per settled bill.
ProcResult vRptDJJKForm(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    // A bill is either a receipt or a return, so both are left-joined and COALESCE takes the
    // amount that is there. A line whose bill is found in neither table still prints, with 0.
    const RowSet rs = c.query(QStringLiteral("SELECT D.FormNo, D.RestMoney, D.SettleMoney, D.LastMoney, D.EraseMoney, "
                                             "COALESCE(J.JHMoney, T.THMoney, 0) AS FormMoney FROM JKFormDetail D "
                                             "LEFT JOIN JHForm J ON J.JHFormNO = D.FormNo "
                                             "LEFT JOIN THForm T ON T.THFormNO = D.FormNo "
                                             "WHERE D.JKFormNo = ? ORDER BY D.FormNo"),
                              {no});
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        const QString formNo = rs.text(i, QStringLiteral("FormNo"));
        const int sign = SettleBills::kindOf(formNo) == QLatin1String("TH") ? -1 : 1;
        // Hsp_JkFormDetailadd stores due, settled and remaining as sizes, so a return gets its
        // minus here: a stored 100.00 prints as -100.00.
        auto amount = [&](const char *col) { return dec(Money::fromStored(rs.value(i, QString::fromLatin1(col))) * sign); };
        // The write-off bypasses the sign because it is stored signed: a return's -0.50 prints as
        // it stands, and multiplying it would turn it positive.
        rows.push_back({no, formNo, amount("FormMoney"), amount("RestMoney"), amount("SettleMoney"), amount("LastMoney"),
                        dec(Money::fromStored(rs.value(i, QStringLiteral("EraseMoney"))))});
    }
    // Titles pair with the values pushed above by position, so both lists must keep the same
    // order.
    return ProcResult::withRows(RowSet({QStringLiteral("结款单号"), QStringLiteral("进货单号"), QStringLiteral("进货金额"),
                                        QStringLiteral("应结金额"), QStringLiteral("结款金额"), QStringLiteral("剩余金额"),
                                        QStringLiteral("抹零金额")},
                                       rows));
}

// The by-line bill's lines with their source lines' quantity and price.
ProcResult RptGHSJKByMediForm(Connection &c, QVariantList &args)
{
    // The arguments pass through unchanged, so the first one must be the by-line settlement's
    // number.
    return ProcResult::withRows(
        SettleBills::byLinePrintRows(Procedures::call(c, QStringLiteral("LoadJKmFormDetail"), args).rows, QStringLiteral("进货金额")));
}

void seedSettleLayouts(Connection &c)
{
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("进退货结款单"),
        {{"进货单号", 2400, "左", "S"}, {"进货金额", 1400, "右", "Y"}, {"应结金额", 1400, "右", "S"},
         {"结款金额", 1400, "右", "S"}, {"剩余金额", 1400, "右", "Y"}, {"抹零金额", 1400, "右", "Y"}});
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("进退货按药品结款单"),
        {{"药品编码", 1000, "左", "S"}, {"药品名称", 1600, "左", "S"}, {"规格", 900, "左", "Y"},
         {"批号", 1000, "左", "Y"}, {"生产厂家", 1400, "左", "Y"}, {"单位", 500, "中", "Y"}, {"数量", 800, "右", "Y"},
         {"价格", 800, "右", "Y"}, {"进货金额", 1000, "右", "S"}, {"应结金额", 1000, "右", "S"},
         {"结款金额", 1000, "右", "S"}, {"剩余金额", 1000, "右", "Y"}, {"抹零金额", 1000, "右", "Y"}});
}
}

void SettleServer::registerPrints()
{
    Procedures::add(QStringLiteral("vRptDJJKForm"), vRptDJJKForm);
    Procedures::add(QStringLiteral("RptGHSJKByMediForm"), RptGHSJKByMediForm);
    // The third field must match a procedure name registered above; the command's own name lacks
    // the leading v.
    DataEnv::addCommand({QStringLiteral("RptDJJKForm"), CmdKind::Procedure, QStringLiteral("vRptDJJKForm"),
                         {{QStringLiteral("JKFormNo"), ParamType::Text, 20}}, true});
    DataEnv::addCommand({QStringLiteral("RptGHSJKByMedi"), CmdKind::Procedure, QStringLiteral("RptGHSJKByMediForm"),
                         {{QStringLiteral("FormNo"), ParamType::Text, 20}}, true});
    Migrations::add(QStringLiteral("settlements"), 2, seedSettleLayouts);
}
