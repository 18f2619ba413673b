/*
 * Decides whether typed supplier text is matched within the combo's own list or handed to a
 * supplier search, and passes menu items on to the main window when there is one.
 */
#include "GhsSearch.h"
#include "DbError.h"
#include "frmMain.h"
#include "modFunction.h"

#include <QComboBox>

void SearchGhsCombo(QComboBox *combo)
{
    if (!combo)
        return;
    const QString text = combo->currentText().trimmed();
    QString key = text.contains(QLatin1Char('-')) ? GetItemCode(text) : text;
    // An empty key fails this test before at(0) is read, and so goes to FindGHS.
    if (!key.isEmpty() && key.at(0) >= QLatin1Char('0') && key.at(0) <= QLatin1Char('9'))
        MatchComboText(combo);
    else
        FindGHS(key, combo);
}

void RunMainMenuItem(const QString &item)
{
    if (!frmMain::exists())
        return;
    try {
        frmMain::instance()->runItem(item);
    } catch (const DbError &) {
    }
}
