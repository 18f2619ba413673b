/*
 * Finds the drug meant by a typed text and prepares the purchase-price texts for a status bar. The
 * lookup searches the catalogue first, then takes a single hit directly, lets the user pick among
 * several, or offers to add a missing drug. The price side reads two stored procedures into
 * optional figures, which keeps a missing price apart from a price of zero until the text is made.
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
const QString Lookup = QStringLiteral("Lsp_SelJhOrderMediInfo");

std::optional<Money> figure(const RowSet &rs, const QString &col)
{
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

bool MediInfoTest(const QString &text, RowSet &rs, const QString &stockId, bool oneRecord)
{
    Q_UNUSED(stockId);
    Q_UNUSED(oneRecord);
    // Form KC turns full-width letters and digits into their plain forms, so "１２" is searched as
    // "12".
    const QString typed = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (typed.isEmpty())
        return false;
    RowSet found = frmSelHelpWord::searchPage(Lookup, typed, QString());
    if (found.isEmpty()) {
        if (frmMain::exists()) {
            const QString item = QStringLiteral("mnuBaseInfoMediInfo");
            const frmMain *m = frmMain::instance();
            // The offer depends on the menu item being both enabled and visible, and No is the
            // default answer. Even after a drug was added the function returns false, so the
            // caller has to look it up again.
            if (m->isItemEnabled(item) && m->isItemVisible(item)
                && Msg::box(QStringLiteral("不存在药品编码为‘") + typed + QStringLiteral("’的药品,是否添加新药品？"),
                            Msg::YesNo | Msg::DefaultButton2, Msg::Question, QStringLiteral("提示"))
                       == Msg::AnsYes)
                WindowRegistry::openModal(QStringLiteral("frmMediInfo"));
        }
        return false;
    }
    if (found.count() == 1) {
        const QString id = found.text(0, QStringLiteral("MediID")).trimmed();
        // A single hit is read again by its code, because the caller expects the full record and
        // not the search row. The query takes the code twice.
        rs = DataEnv::instance().open(QStringLiteral("SelChosenMediInfo"), {id, id});
        return !rs.isEmpty();
    }
    if (!frmSelHelpWord::instance().SelMediInfo(typed, found, QString(), true, false, {Lookup, false}))
        return false;
    rs = std::move(found);
    return !rs.isEmpty();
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
    // Kept apart from `last`: a row whose price is null shows as 0.00, while no row at all shows
    // the "not found" text.
    f.hasLast = !last.isEmpty();
    f.last = figure(last, QStringLiteral("最近进价"));
    return f;
}

QStringList JhPricePanels(const QString &mediId, const QString &mediName, const QString &unitText)
{
    // Seven empty texts, not an empty list, so a caller can fill its panels by index.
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
