/*
 * Holds the client, price, total and memo steps that the wholesale windows call. A selected client
 * item carries its price level as item data; selectedLevel reads it and priceField turns it into
 * the column name used on a price row. The functions keep no state of their own and work on the
 * widgets passed in.
 */
#include "WholesaleEntry.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "WholesaleBills.h"
#include "clsEditGrid.h"
#include "frmMain.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace WholesaleEntry {

void openClientList(QWidget *bill, QComboBox *clients)
{
    // Taken before the refill, which replaces the items and with them the selection.
    const QString text = clients->currentText();
    if (frmMain::exists())
        frmMain::instance()->runItem(QStringLiteral("mnuBaseInfoClient"));
    FillClientCbo(clients);
    // A text that is no longer in the list gives index -1 and is put back as plain typed text.
    clients->setCurrentIndex(clients->findText(text));
    if (clients->currentIndex() < 0)
        clients->setEditText(text);
    bill->show();
    bill->raise();
    bill->activateWindow();
}

int selectedLevel(const QComboBox *clients)
{
    // An editable box can keep its index while other text is typed, so the text is compared as
    // well before the item's level is used.
    const int idx = clients->currentIndex();
    return idx >= 0 && clients->itemText(idx) == clients->currentText() ? clients->itemData(idx).toInt() : 0;
}

QString priceField(int level)
{
    // Level 2 gives BatchPrice2, while 0 and 3 both fall back to BatchPrice.
    return level <= 0 || level > 2 ? QStringLiteral("BatchPrice") : QStringLiteral("BatchPrice") + QString::number(level);
}

QString totalCaption(const Money &total)
{
    return QStringLiteral("合计金额:") + total.rounded(2).toString(2) + QStringLiteral("元");
}

void showStoredTotal(QLabel *label, const QString &command, const QString &formNo, const QString &column)
{
    // A failed read is swallowed on purpose of display only: the label keeps its text, as it does
    // for an empty result.
    try {
        const RowSet head = DataEnv::instance().open(command, {formNo});
        if (!head.isEmpty())
            label->setText(totalCaption(Money::fromStored(head.value(0, column))));
    } catch (const std::exception &) {
    }
}

void limitMemo(QLineEdit *memo)
{
    memo->setMaxLength(255);
}

bool memoFits(QLineEdit *memo)
{
    QString text = memo->text();
    if (TestFieldValue(text, QStringLiteral("备注"), 1, 255, false, false))
        return true;
    memo->setFocus();
    return false;
}

void setPriceCell(FlexGrid *grid, int row, int col, Money price)
{
    grid->setCellMoney(row, col, price, WholesaleBills::pricePlaces(price));
}

} // namespace WholesaleEntry

SettlePartner WholesaleEntry::settlePartner()
{
    return {QStringLiteral("cboClient"), QStringLiteral("批发客户"), QStringLiteral("ClientID"), QStringLiteral("BS"),
            QStringLiteral("BT"), FillClientCbo, [](QComboBox *box) {
                const QString text = box->currentText().trimmed();
                // A text such as "0012-Name" is cut to its code first. A leading digit then
                // selects the list match, anything else goes to the search, and an empty text does
                // neither.
                QString lookup = text.contains(QLatin1Char('-')) ? GetItemCode(text) : text;
                if (!lookup.isEmpty() && lookup.at(0).isDigit())
                    MatchComboText(box);
                else if (!lookup.isEmpty())
                    FindClient(lookup, box);
            },
            true};
}
