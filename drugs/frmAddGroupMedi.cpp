/*
 * Adds a component drug to a bundle or changes the unit and quantity of one already in it.
 * InitForm() lets prepare() fill the boxes and set the "tag" of cmdOK to "New" or "Edit";
 * TestGroupInput() and cmdOK_Click() branch on that tag. Leaving the drug box starts the search
 * that fills the name labels and the unit list. OK checks, saves and, for a new component, passes
 * its row to the open bundle window and stays open for the next one. Parent and unit are handled
 * as "code-name" texts, from which the code is cut when needed.
 */
#include "frmAddGroupMedi.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmGroupMedi.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// When set, InitForm() calls this in place of exec(), so the prepared dialog can be used without a
// modal loop.
std::function<void(frmAddGroupMedi &)> frmAddGroupMedi::onShown;

namespace {
const QString kTitle = QStringLiteral("提示");
// Serves as this dialog's title and as the caption by which WriteNewToForm() picks the bundle
// window, so it must equal that window's title.
const QString kCaption = QStringLiteral("捆绑药品信息管理");

void warn(const QString &text)
{
    Msg::box(text, Msg::OK, Msg::Exclamation, kTitle);
}

// Hands a new component row to the open bundle window of that caption.
void WriteNewToForm(const QString &caption, const RowSet &rs)
{
    // The cast yields null when no bundle window is open, and the row is then dropped.
    auto *w = qobject_cast<frmGroupMedi *>(WindowRegistry::find(QStringLiteral("frmGroupMedi")));
    if (w && w->windowTitle() == caption)
        w->WriteNew(rs);
}
}

frmAddGroupMedi::frmAddGroupMedi(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddGroupMedi"));
    setWindowTitle(kCaption);
    setModal(true);
    cmbParentID = new QComboBox(this);
    txtChildID = new QLineEdit(this);
    lblMediName = new QLabel(this);
    LblSpec = new QLabel(this);
    Lblfactory = new QLabel(this);
    cboUnit = new QComboBox(this);
    txtQuan = new QLineEdit(this);
    CmdUnit = new QToolButton(this);
    CmdUnit->setText(QStringLiteral("…"));
    CmdUnit->setToolTip(QStringLiteral("添加新包装"));
    cmdOK = new QPushButton(QStringLiteral("添加(&A)"), this);
    cmdCancel = new QPushButton(QStringLiteral("放 弃(&C)"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("父药品编号:"), cmbParentID);
    form->addRow(QStringLiteral("药品编号:"), txtChildID);
    form->addRow(QStringLiteral("药品名称:"), lblMediName);
    form->addRow(QStringLiteral("规    格:"), LblSpec);
    form->addRow(QStringLiteral("生产厂家:"), Lblfactory);
    auto *unitRow = new QHBoxLayout;
    unitRow->addWidget(cboUnit, 1);
    unitRow->addWidget(CmdUnit);
    form->addRow(QStringLiteral("单位编码:"), unitRow);
    form->addRow(QStringLiteral("组成数量:"), txtQuan);
    auto *buttonsRow = new QHBoxLayout;
    buttonsRow->addStretch();
    buttonsRow->addWidget(cmdOK);
    buttonsRow->addWidget(cmdCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttonsRow);

    SetFormIcon(this);
    CenterForm(this);
    for (QLineEdit *e : {txtChildID, txtQuan})
        e->installEventFilter(this);
    InstallNumKeyFilter(txtQuan, true);
    connect(cmdOK, &QPushButton::clicked, this, &frmAddGroupMedi::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CmdUnit, &QToolButton::clicked, this, [] { WindowRegistry::openModal(QStringLiteral("frmMediInfo")); });
    SetcmbParentID();
}

bool frmAddGroupMedi::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (box && event->type() == QEvent::FocusIn)
        SelAllText(box);
    // The lookup starts when the drug box loses the focus, but not with an empty box, with the box
    // locked for an edit, while the dialog is hidden, or when the focus went to the cancel button,
    // where a search would only get in the way.
    if (box == txtChildID && event->type() == QEvent::FocusOut && !txtChildID->text().trimmed().isEmpty()
        && txtChildID->isEnabled() && isVisible() && !cmdCancel->hasFocus())
        txtChildID_LostFocus();
    if (box && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter acts like Tab. Leaving txtChildID this way sends it a FocusOut, which starts
            // the lookup, and returning true keeps the key from pressing the dialog's default
            // button.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAddGroupMedi::SetcmbParentID()
{
    // Emptied before the read, so an error leaves no entries; GetParentID() then returns an empty
    // code, which TestGroupInput() refuses.
    cmbParentID->clear();
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("SelGroupMedi"));
        FillCboByRs(cmbParentID, rs, QStringLiteral("MediID"), QStringLiteral("MediName"));
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, kTitle);
    }
}

// Cuts at the first dash: "0012-A-B" gives "0012", and a text with no dash is taken whole. The
// codes must therefore contain no dash themselves, while names may.
QString frmAddGroupMedi::GetParentID() const
{
    const QString t = cmbParentID->currentText();
    const int dash = t.indexOf(QLatin1Char('-'));
    return (dash < 0 ? t : t.left(dash)).trimmed();
}

void frmAddGroupMedi::selectParent(const QString &code)
{
    for (int i = 0; i < cmbParentID->count(); ++i) {
        if (cmbParentID->itemText(i).section(QLatin1Char('-'), 0, 0).trimmed() == code) {
            cmbParentID->setCurrentIndex(i);
            return;
        }
    }
    cmbParentID->setCurrentIndex(-1);
}

// Leaves the parent combo alone, so several components can be added to one bundle in a row.
void frmAddGroupMedi::ClearChildInput()
{
    txtChildID->clear();
    lblMediName->clear();
    LblSpec->clear();
    Lblfactory->clear();
    txtQuan->clear();
    cboUnit->clear();
}

// mFiledID is the bundle's code, mGrdTxt the component's. Returns false when there is nothing to
// work on, and InitForm() then does not show the dialog.
bool frmAddGroupMedi::prepare(const QString &mFiledID, const QString &mGrdTxt, bool bAdd)
{
    ClearChildInput();
    if (bAdd) {
        cmdOK->setText(QStringLiteral("添加(&A)"));
        cmdOK->setProperty("tag", QStringLiteral("New"));
        cmbParentID->setEnabled(true);
        txtChildID->setEnabled(true);
        SetcmbParentID();
        selectParent(mFiledID);
        // The tree's root is no bundle.
        return mFiledID != QLatin1String("roupMedi") && !mFiledID.isEmpty();
    }
    // Bundle and component together pick the row being changed, so both are locked and only unit
    // and quantity can be edited.
    cmbParentID->setEnabled(false);
    txtChildID->setEnabled(false);
    cmdOK->setText(QStringLiteral("确定(&Q)"));
    cmdOK->setProperty("tag", QStringLiteral("Edit"));
    if (mFiledID.trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请选择要修改的药品信息..."));
        return false;
    }
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("SelMediGroup"), {mFiledID});
        if (rs.isEmpty()) {
            warn(QStringLiteral("无此捆绑药品信息！"));
            return false;
        }
        const RowSet row = rs.filtered(QStringLiteral("ChildMediID"), mGrdTxt.trimmed());
        if (row.isEmpty()) {
            Msg::box(QStringLiteral("无此记录."), Msg::OK, Msg::NoIcon, QString());
            return false;
        }
        SetcmbParentID();
        selectParent(mFiledID);
        txtChildID->setText(row.text(0, QStringLiteral("ChildMediID")).trimmed());
        // The exact figure: the box's text is what the save stores.
        txtQuan->setText(Money::fromStored(row.value(0, QStringLiteral("Quantity"))).toPlainString());
        // The unit list depends on the drug, so it is filled before the stored unit is looked for.
        // The text must equal an entry exactly; if none does, findText() gives -1, nothing is
        // selected and OK asks for a unit.
        FillUnitCbo(cboUnit, txtChildID->text());
        const QString unit = row.text(0, QStringLiteral("UnitID")).trimmed() + QLatin1Char('-')
                           + row.text(0, QStringLiteral("UnitName")).trimmed();
        cboUnit->setCurrentIndex(cboUnit->findText(unit));
        // For display only: if the drug's record is not found, the labels stay empty and the edit
        // still goes ahead.
        const RowSet medi = DataEnv::instance().open(QStringLiteral("SelMediInfo"), {txtChildID->text()});
        if (!medi.isEmpty()) {
            lblMediName->setText(medi.text(0, QStringLiteral("MediName")));
            LblSpec->setText(medi.text(0, QStringLiteral("Spec")));
            Lblfactory->setText(medi.text(0, QStringLiteral("ShortName")));
        }
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, kTitle);
        return false;
    }
    return true;
}

void frmAddGroupMedi::InitForm(const QString &mFiledID, const QString &mGrdTxt, bool bAdd)
{
    if (!prepare(mFiledID, mGrdTxt, bAdd))
        return;
    if (onShown) {
        onShown(*this);
        return;
    }
    exec();
}

void frmAddGroupMedi::txtChildID_LostFocus()
{
    QString text = txtChildID->text().trimmed();
    if (text.isEmpty())
        return;
    const QString procedure = QStringLiteral("sp_SaleSelMediInfo");
    try {
        // Searches before the picker is called, so an unknown drug is reported without it and the
        // user is put back in the box with the text selected.
        RowSet found = frmSelHelpWord::searchPage(procedure, text, QString());
        if (found.isEmpty()) {
            warn(QStringLiteral("不存在该药品"));
            txtChildID->setFocus();
            txtChildID->selectAll();
            return;
        }
        // The picker is a shared instance, so its fields are copied out right after the choice. A
        // false result leaves the typed text and the labels as they were.
        frmSelHelpWord &picker = frmSelHelpWord::instance();
        if (!picker.SelMediInfo(text, found, QString(), false, false, {procedure, false}))
            return;
        txtChildID->setText(picker.MediId);
        lblMediName->setText(picker.MediName);
        LblSpec->setText(picker.spec);
        Lblfactory->setText(picker.Factoryname);
        FillUnitCbo(cboUnit, picker.MediId);
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, kTitle);
    }
}

bool frmAddGroupMedi::TestGroupInput()
{
    QString parent = GetParentID();
    if (!TestFieldValue(parent, QStringLiteral("父药品编码"), 1, 255, true, false)) {
        cmbParentID->setFocus();
        return false;
    }
    QString child = txtChildID->text().trimmed();
    if (!TestFieldValue(child, QStringLiteral("药品编码"), 1, 13, true, false)) {
        txtChildID->setFocus();
        return false;
    }
    QString quan = txtQuan->text().trimmed();
    if (!TestFieldValue(quan, QStringLiteral("组成数量"), 3, 0, true, false)) {
        txtQuan->setFocus();
        return false;
    }
    // Text that does not parse, zero and negative amounts are refused alike: "0" and "-2" fail
    // here, "0.5" passes.
    const auto q = Money::parse(quan);
    if (!q || *q <= Money()) {
        warn(QStringLiteral("组成数量必须大于零！"));
        txtQuan->setFocus();
        return false;
    }
    try {
        DataEnv &env = DataEnv::instance();
        // Needed for a new component only, as an edit cannot change the codes. The drug must
        // exist, must not be in this bundle yet, and must not be a bundle itself, which keeps
        // bundles one level deep.
        if (cmdOK->property("tag").toString() == QLatin1String("New")) {
            if (env.open(QStringLiteral("SelMediInfo"), {child}).isEmpty()) {
                warn(QStringLiteral("不存在该药品"));
                txtChildID->setFocus();
                return false;
            }
            if (!env.open(QStringLiteral("SelMediGroup"), {parent}).filtered(QStringLiteral("ChildMediID"), child).isEmpty()) {
                warn(QStringLiteral("捆绑药品中已有此药品编码（") + child + QStringLiteral("）..."));
                txtChildID->setFocus();
                return false;
            }
            if (!env.open(QStringLiteral("SelGroupMedi")).filtered(QStringLiteral("MediID"), child).isEmpty()) {
                warn(QStringLiteral("捆绑药品中不能再包含捆绑药品."));
                txtChildID->setFocus();
                return false;
            }
        }
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, kTitle);
        return false;
    }
    // findText() alone would accept an entry whose text is empty, hence the second test.
    if (cboUnit->findText(cboUnit->currentText()) < 0 || cboUnit->currentText().isEmpty()) {
        Msg::info(QStringLiteral("请选择一个单位名称！"));
        cboUnit->setFocus();
        return false;
    }
    return true;
}

// NewEdit is 1 for a new component and 0 for a change. Database errors are reported here, so on
// false the caller only has to stop.
bool frmAddGroupMedi::SaveGroupMedi(int NewEdit)
{
    if (!TestHeadOfficeWrite())
        return false;
    try {
        DataEnv::instance().execute(QStringLiteral("UpdateGroupMedi"),
                                    {GetParentID(), txtChildID->text().trimmed(), GetItemCode(cboUnit->currentText()),
                                     QVariant::fromValue(Money::parse(txtQuan->text().trimmed()).value_or(Money())),
                                     NewEdit, 1, gCurUser.UserID});
    } catch (const DbError &e) {
        Msg::error(e.text());
        return false;
    }
    return true;
}

void frmAddGroupMedi::cmdOK_Click()
{
    // Disabled while the work runs so that a second click cannot save twice; every way out has to
    // enable it again, including the early return after an edit.
    SetCmdEnabled(cmdOK, false);
    try {
        if (TestGroupInput()) {
            if (cmdOK->property("tag").toString() == QLatin1String("Edit")) {
                if (SaveGroupMedi(0)) {
                    SetCmdEnabled(cmdOK, true);
                    accept();
                    return;
                }
            } else if (SaveGroupMedi(1)) {
                // The row is read back by the codes still in the boxes, so this has to come before
                // ClearChildInput(). If the read fails, the component is already saved: the error
                // is logged and the input stays.
                const RowSet added = DataEnv::instance().open(QStringLiteral("BrowMediGroup"),
                                                              {GetParentID(), txtChildID->text().trimmed()});
                WriteNewToForm(kCaption, added);
                ClearChildInput();
                txtChildID->setFocus();
            }
        }
    } catch (const DbError &e) {
        QStringList db = e.dbErrors();
        WriteErrLog(QStringLiteral("frmAddGroupMedi"), QStringLiteral("cmdOK_Click"), e.text(), &db);
    }
    SetCmdEnabled(cmdOK, true);
}
