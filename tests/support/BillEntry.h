#pragma once
// Typing into a bill window's grid as a user does: Enter opens the cell's
// editor, the text goes into the editor's box, and the value is committed.
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QTest>

namespace BillEntry {
// True when the cell's editor took the text; a refused value leaves the
// editor closed. The window is shown first, as the editor needs it visible.
template <class W>
bool enter(W &w, int row, int col, const QString &text)
{
    if (!w.isVisible())
        w.show();
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    short key = 13;
    w.grdData_KeyPress(key);
    if (!w.mclsEdit->isInputting())
        return false;
    if (!w.txtInput1->isHidden())
        w.txtInput1->setText(text);
    else
        w.cboInput1->setEditText(text);
    const bool ok = w.mclsEdit->CommitEdit();
    if (!ok)
        w.mclsEdit->StopInput();
    return ok;
}

// Types into a grid cell key by key: the first key opens the editor, the
// rest go into its box, Enter hands the value over.
template <class W>
void typeCell(W &w, int row, int col, const QString &text)
{
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    w.grdData->setFocus();
    QTest::keyClicks(w.grdData, text.left(1));
    QWidget *box = w.txtInput1->isVisible() ? static_cast<QWidget *>(w.txtInput1) : w.cboInput1->lineEdit();
    QVERIFY(box && box->isVisible());
    QTest::keyClicks(box, text.mid(1));
    QTest::keyClick(box, Qt::Key_Return);
}

// The drug picker answered as a user who takes the first row (an empty list
// is cancelled): frmSelHelpWord::onShown = BillEntry::pickFirstRow<frmSelHelpWord>.
template <class Picker>
void pickFirstRow(Picker &p)
{
    if (p.Hflx->rows() > 1) {
        p.Hflx->setRow(1);
        p.cmdOK_Click();
    } else {
        p.cmdCancel_Click();
    }
}
}
