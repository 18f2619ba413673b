#pragma once
// The head office and branch 1001 of the window tests that confirm a head
// office's transfer at the branch (HeadBranchRows.h), and the window steps
// they share: a store chosen, the browse list answered with one bill's row.
#include "FlexGrid.h"
#include "HeadBranchRows.h"
#include "frmBrow.h"

#include <QComboBox>
#include <QtTest>

namespace HeadBranchStores {

// Chooses the store `code` in a "code-name" list as a user does; a list
// without it fails the test.
inline void chooseStore(QComboBox *box, const QString &code)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(code + QLatin1Char('-'))) {
            box->setCurrentIndex(i);
            emit box->activated(i);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no store ") + code));
}

// The browse list picks the row of `number`, or cancels without it.
inline void pickInBrowse(const QString &number)
{
    frmBrow::onShown = [number](frmBrow &b) {
        for (int r = 1; r < b.grdData->rows(); ++r)
            for (int c = 0; c < b.grdData->cols(); ++c)
                if (b.grdData->textMatrix(r, c).trimmed() == number) {
                    b.grdData->setRow(r);
                    b.cmdOK_Click();
                    return;
                }
        b.cmdCancel_Click();
    };
}

}
