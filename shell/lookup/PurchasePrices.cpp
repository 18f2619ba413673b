/*
 * Two stored procedures supply the price figures of a drug in one unit, and JhPricePanels turns
 * them into display texts. A missing figure stays an empty optional until the text is made, where
 * it shows as 0.00. Nothing is kept between calls, so each one with a drug code reads the database
 * again.
 */
#include "PurchasePrices.h"
#include "DataEnv.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Procedures.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmSelHelpWord.h"
#include "modFunction.h"

namespace {
std::optional<Money> figure(const RowSet &rs, const QString &col)
{
    // No row and a null column both give an empty optional, which keeps them apart from a stored
    // price of zero.
    if (rs.isEmpty())
        return std::nullopt;
    const QVariant v = rs.value(0, col);
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return Money::fromStored(v);
}

QString panelMoney(const std::optional<Money> &m)
{
    return m ? m->toString(2) : QStringLiteral("0.00");
}
}

JhPriceFigures ReadJhPriceFigures(const QString &mediId, const QString &unitId)
{
    Connection &c = DataEnv::instance().Conn();
    JhPriceFigures f;
    const RowSet jh = Procedures::call(c, QStringLiteral("Return_JHPrice"), QVariantList{mediId, unitId}).rows;
    f.highest = figure(jh, QStringLiteral("最高进价"));
    f.lowest = figure(jh, QStringLiteral("最低进价"));
    f.average = figure(jh, QStringLiteral("平均进价"));
    const RowSet last = Procedures::call(c, QStringLiteral("Return_LastPrice"), QVariantList{mediId, unitId}).rows;
    // Kept apart from `last`: a row with a null price shows 0.00, while no row at all shows the
    // not-found text.
    f.hasLast = !last.isEmpty();
    f.last = figure(last, QStringLiteral("最近进价"));
    return f;
}

QStringList JhPricePanels(const QString &mediId, const QString &mediName, const QString &unitText)
{
    // A line without a drug makes no database call, yet still yields one text per panel.
    if (mediId.trimmed().isEmpty())
        return QStringList(7, QString());
    const JhPriceFigures f = ReadJhPriceFigures(mediId.trimmed(), GetItemCode(unitText.trimmed()));
    return {QStringLiteral("编码：") + mediId.trimmed(),
            QStringLiteral("名称：") + mediName.trimmed(),
            QStringLiteral("单位:") + GetItemName(unitText.trimmed()),
            QStringLiteral("最高进价:") + panelMoney(f.highest),
            QStringLiteral("最低进价:") + panelMoney(f.lowest),
            QStringLiteral("平均进价:") + panelMoney(f.average),
            f.hasLast ? QStringLiteral("最近进价:") + panelMoney(f.last) : QStringLiteral("未找到最近的进价")};
}
