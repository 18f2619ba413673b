/*
 * Adds one manufacturer and offers it at once to the drug editor that asked for it. Load() empties
 * the boxes and draws a code; cmdOK_Click() then runs TestAddFactory() and SaveAddFactory() in
 * that order, and only a successful save closes the dialog and fills the opener's combo. The boxes
 * themselves come from FactoryFields, shared with the full manufacturer dialog.
 */
#include "Frmaddfactory.h"
#include "DataEnv.h"
#include "DbError.h"
#include "MediAddTarget.h"
#include "MessageService.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

Frmaddfactory::Frmaddfactory(QWidget *parent) : BaseInfoDialog(parent)
{
    setObjectName(QStringLiteral("Frmaddfactory"));
    setWindowTitle(QStringLiteral("添加生产企业"));
    auto *form = new QFormLayout;
    // The limits 40 and 20 must match those in TestAddFactory().
    build(this, form, 40, 20);
    cmdOK = new QPushButton(QStringLiteral("添加(&A)"), this);
    cmdCancel = new QPushButton(QStringLiteral("放 弃(&C)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    addButtonRow(layout, {cmdOK, cmdCancel});
    connect(cmdOK, &QPushButton::clicked, this, &Frmaddfactory::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    watchTextBoxes();
}

void Frmaddfactory::Load()
{
    for (QLineEdit *b : {txtFactoryID, txtFactoryName, txtShortName, txtMemo, TxtXkzbh, TxtYyZzBh, TxtGMpZsBh})
        b->clear();
    for (QDateEdit *d : {Dtpxkzyxq, DtpYyZyxq, DtpGmpZsYxq})
        d->setDate(QDate::currentDate());
    // If no code can be drawn, the code box stays empty; test() requires a code, so OK is refused
    // until one is entered.
    try {
        SetClassId(txtFactoryID, QStringLiteral("FACTORYA"));
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmAddFactoryInfo"), QStringLiteral("Form_Load"), e.text(), &e.dbErrors());
    }
    txtFactoryName->setFocus();
}

bool Frmaddfactory::TestAddFactory()
{
    if (!test(40, 20) || !TestHeadOfficeWrite())
        return false;
    // Another workstation may have taken the proposed code meanwhile: a fresh
    // one is drawn without asking.
    try {
        // Each pass looks up the code in the box and returns when no record has it; a taken one is
        // replaced and the next pass looks again. If the first is taken and the second free, the
        // second pass returns with the second in the box, where saveArgs() reads it. The limit of
        // 100 ends the loop when no code turns out free.
        for (int tries = 0; tries < 100; ++tries) {
            const QString code = txtFactoryID->text().trimmed();
            if (DataEnv::instance().open(QStringLiteral("SelFactoryInfo"), {code}).isEmpty())
                return true;
            SetClassId(txtFactoryID, QStringLiteral("FACTORYA"));
        }
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmAddFactoryInfo"), QStringLiteral("cmdOK_Click"), e.text(), &e.dbErrors());
        Msg::box(e.text(), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return false;
    }
    Msg::box(QStringLiteral("已有此厂房编码（") + txtFactoryID->text().trimmed() + QStringLiteral("）..."), Msg::OK,
             Msg::Exclamation, QStringLiteral("提示"));
    return false;
}

bool Frmaddfactory::SaveAddFactory()
{
    return saveRecord(QStringLiteral("frmAddFactoryInfo"), QStringLiteral("UpdateFactoryInfo"), saveArgs(true));
}

void Frmaddfactory::cmdOK_Click()
{
    // A refused or failed save keeps the dialog open with what was typed.
    if (!saveGuarded(cmdOK, QStringLiteral("frmAddFactoryInfo"), [this] { return TestAddFactory() && SaveAddFactory(); }))
        return;
    // Code and name are joined by a dash: code 15 and name ABC give "15-ABC".
    const QString item = txtFactoryID->text().trimmed() + QLatin1Char('-') + txtFactoryName->text().trimmed();
    accept();
    if (MediAddTarget *target = MediAddTarget::opener(Tag))
        MediAddTarget::putItem(target->cboFactID(), item, target->CboSaleType());
}
