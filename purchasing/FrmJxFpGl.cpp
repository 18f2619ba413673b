/*
 * Runs the by-line settlement window in invoice mode: invoiceTexts sets captions, saving right and
 * invoice flag before the base constructor builds, and Enter in the source box only moves focus.
 */
#include "FrmJxFpGl.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
FrmGHSJkByMedi::Texts invoiceTexts()
{
    FrmGHSJkByMedi::Texts t;
    t.caption = QStringLiteral("进项发票管理");
    t.operLogOpen = QStringLiteral("进入进项发票管理！！");
    t.rightSave = 61;
    t.invoice = true;
    return t;
}
}

FrmJxFpGl::FrmJxFpGl(QWidget *parent) : FrmGHSJkByMedi(invoiceTexts(), parent)
{
    setObjectName(QStringLiteral("FrmJxFpGl"));
}

void FrmJxFpGl::txtJHFormNo_KeyDown()
{
    if (txtJHFormNo->text().trimmed().isEmpty())
        cmdBrowJTH->setFocus();
    else
        txtMemo->setFocus();
}
