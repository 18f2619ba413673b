#pragma once
// Typing into a bill window's grid as a user does: Enter opens the cell's
// editor, the text goes into the editor's box, and the value is committed.
#include <QString>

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
}
