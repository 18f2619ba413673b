/*
 * Adds, edits and deletes warehouses through two dialogs built on StockDialogBase, which holds the
 * boxes, the checks and the save. Both run CheckStockInput and then SaveStock inside saveGuarded,
 * and differ in what follows. frmAddStocklist closes after an edit, or passes the new row to
 * WriteNewToForm and clears itself for the next one. FrmAddNewStock only adds; it closes and puts
 * the new warehouse into the combo of the window that opened it. The Tag property of cmdOK carries
 * the new or edit mode.
 */
#include "frmAddStocklist.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "MediAddTarget.h"
#include "MessageService.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

namespace {
const QString ListCaption = QStringLiteral("库房信息管理");
// Must match an item of stockTypes() character for character, or indexOf gives -1 and new
// warehouses start without a type.
const QString StorageType = QStringLiteral("2-储药库房");
}

// Built once and shared. prepare looks a stored type up by its full text, so rewording an item
// here would leave existing records without a selection.
const QStringList &StockDialogBase::stockTypes()
{
    static const QStringList t{QStringLiteral("0-零售库房"), QStringLiteral("1-批发库房"), QStringLiteral("2-储药库房"),
                               QStringLiteral("3-赠品库房")};
    return t;
}

// Connects only the cancel button: each derived dialog connects cmdOK to its own slot, since they
// go on differently after a save.
StockDialogBase::StockDialogBase(QWidget *parent) : BaseInfoDialog(parent)
{
    txtStockNO = new QLineEdit(this);
    txtStockName = new QLineEdit(this);
    // The type is one of the four items; nothing else can be typed.
    CmbStockType = new QComboBox(this);
    txtMemo = new QPlainTextEdit(this);
    cmdOK = new QPushButton(QStringLiteral("添加(&A)"), this);
    cmdCancel = new QPushButton(QStringLiteral("取 消(&C)"), this);
    txtStockNO->setObjectName(QStringLiteral("txtStockNO"));
    txtStockName->setObjectName(QStringLiteral("txtStockName"));
    CmbStockType->setObjectName(QStringLiteral("CmbStockType"));
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // No length cap: a longer text is kept and refused in bytes by the check.
    txtMemo->setTabChangesFocus(true);
    txtMemo->setFixedHeight(txtStockName->sizeHint().height() * 3);
    CmbStockType->addItems(stockTypes());
    // addItems selects the first item by itself; -1 takes that back, so a type has to be chosen.
    CmbStockType->setCurrentIndex(-1);
    cmdOK->setProperty("Tag", QStringLiteral("New"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("库房编号："), txtStockNO);
    form->addRow(QStringLiteral("库房名称："), txtStockName);
    form->addRow(QStringLiteral("库房类型："), CmbStockType);
    form->addRow(QStringLiteral("备    注："), txtMemo);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // frmAddStocklist finds the row by name to put its delete button in.
    addButtonRow(layout, {cmdOK, cmdCancel})->setObjectName(QStringLiteral("buttons"));
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString StockDialogBase::code() const
{
    return txtStockNO->text().trimmed();
}

// Code and name joined as a combo item: code 0001 and name 主库 give "0001-主库".
QString StockDialogBase::itemText() const
{
    return code() + QLatin1Char('-') + txtStockName->text().trimmed();
}

// The first failing check ends the run. The code lookup is last because it needs the database, and
// it is left out for an edit, where the warehouse's own code would be found as taken.
bool StockDialogBase::CheckStockInput(const QString &module)
{
    QString t = code();
    if (!TestFieldValue(t, QStringLiteral("库房编码"), 1, 4, true, false)) {
        txtStockNO->setFocus();
        return false;
    }
    t = txtStockName->text().trimmed();
    if (!TestFieldValue(t, QStringLiteral("库房名称"), 1, 40, true, false)) {
        txtStockName->setFocus();
        return false;
    }
    t = txtMemo->toPlainText().trimmed();
    if (!TestFieldValue(t, QStringLiteral("备注"), 1, 255, false, false)) {
        txtMemo->setFocus();
        return false;
    }
    // With nothing selected the check gets an empty text and refuses it like an empty box.
    t = CmbStockType->currentIndex() < 0 ? QString() : CmbStockType->currentText();
    if (!TestFieldValue(t, QStringLiteral("库房类型"), 1, 255, true, false)) {
        CmbStockType->setFocus();
        return false;
    }
    if (!TestHeadOfficeWrite())
        return false;
    return !isNewMode(cmdOK)
           || codeIsFree(QStringLiteral("SelStockList"), code(), QStringLiteral("库房编码"), txtStockNO, module);
}

bool StockDialogBase::SaveStock(bool isNew, const QString &module)
{
    // One procedure serves both modes; the 1 or 0 after the memo tells it whether the row is new.
    // The type goes out as the item's code, not its full text.
    return saveRecord(module, QStringLiteral("UpdateStockList"),
                      {code(), txtStockName->text().trimmed(), GetItemCode(CmbStockType->currentText()),
                       txtMemo->toPlainText().trimmed(), isNew ? 1 : 0, gCurUser.UserID});
}

// ---------------------------------------------------------------- frmAddStocklist

frmAddStocklist::frmAddStocklist(QWidget *parent) : StockDialogBase(parent)
{
    setObjectName(QStringLiteral("frmAddStocklist"));
    setWindowTitle(QStringLiteral("库房信息管理"));
    CmdDel = new QPushButton(QStringLiteral("删除(&D)"), this);
    CmdDel->setObjectName(QStringLiteral("CmdDel"));
    // Push buttons in a dialog are auto-default, so without this Enter could press Delete while it
    // has the focus.
    CmdDel->setAutoDefault(false);
    // Positions count from 0, so 2 places the button behind the first two entries of the row.
    if (auto *buttons = findChild<QHBoxLayout *>(QStringLiteral("buttons")))
        buttons->insertWidget(2, CmdDel);
    connect(cmdOK, &QPushButton::clicked, this, &frmAddStocklist::cmdOK_Click);
    connect(CmdDel, &QPushButton::clicked, this, &frmAddStocklist::CmdDel_Click);
    watchTextBoxes();
    // Starts the dialog in new mode. It has to come after CmdDel is created, because setNewMode is
    // given that button.
    prepare(QString());
}

// Empties the boxes before reading, so a failed read shows nothing of the previous warehouse.
// Without a key the type is preset to StorageType, which the user can still change.
bool frmAddStocklist::prepare(const QString &mFiledID)
{
    const QString key = mFiledID.trimmed();
    txtStockNO->clear();
    txtStockName->clear();
    txtMemo->clear();
    txtStockNO->setEnabled(key.isEmpty());
    setNewMode(key.isEmpty(), cmdOK, CmdDel);
    if (key.isEmpty()) {
        CmbStockType->setCurrentIndex(stockTypes().indexOf(StorageType));
        return true;
    }
    const RowSet rs = readRecord(QStringLiteral("SelStockList"), key, QStringLiteral("读取库房信息时错误."));
    if (rs.isEmpty())
        return false;
    txtStockNO->setText(rs.text(0, QStringLiteral("StockID")).trimmed());
    txtStockName->setText(rs.text(0, QStringLiteral("StockName")).trimmed());
    // A stored type that is not among the items gives -1, and CheckStockInput then refuses the
    // save until one is picked.
    CmbStockType->setCurrentIndex(stockTypes().indexOf(rs.text(0, QStringLiteral("stocktype")).trimmed()));
    txtMemo->setPlainText(rs.text(0, QStringLiteral("Memo")).trimmed());
    return true;
}

void frmAddStocklist::InitForm(const QString &mFiledID)
{
    // A warehouse that cannot be read is not shown. For an edit the focus goes to the name, as the
    // code box is disabled.
    if (!prepare(mFiledID))
        return;
    (mFiledID.trimmed().isEmpty() ? txtStockNO : txtStockName)->setFocus();
    showModal();
}

// Puts the boxes back to what prepare sets for a new warehouse; the mode is already new, so it is
// not touched.
void frmAddStocklist::ClearStockInput()
{
    txtStockNO->clear();
    txtStockName->clear();
    txtMemo->clear();
    CmbStockType->setCurrentIndex(stockTypes().indexOf(StorageType));
    txtStockNO->setFocus();
}

void frmAddStocklist::cmdOK_Click()
{
    const bool fresh = isNewMode(cmdOK);
    // The && keeps SaveStock from running on input that failed the check. The second function is
    // the follow-up to a successful save.
    saveGuarded(cmdOK, objectName(), [this, fresh] { return CheckStockInput(objectName()) && SaveStock(fresh, objectName()); },
                [this, fresh] {
                    if (!fresh) {
                        accept();
                        return;
                    }
                    // The save stands even when the new row cannot be read back for the list.
                    RowSet added;
                    try {
                        added = DataEnv::instance().open(QStringLiteral("StockListSel"), {code()});
                    } catch (const DbError &e) {
                        WriteErrLog(objectName(), QStringLiteral("cmdOK_Click"), e.text(), &e.dbErrors());
                    }
                    WriteNewToForm(ListCaption, added);
                    // Comes last, since the read above takes the code from the box.
                    ClearStockInput();
                });
}

void frmAddStocklist::CmdDel_Click()
{
    // The code comes from the box, which is locked while an existing warehouse is shown, so it is
    // still the code that was read.
    deleteRecord(CmdDel, QStringLiteral("确定要删除此货位吗？"), QStringLiteral("DelStockList"), code(),
                 QStringLiteral("货位删除成功！ "), QStringLiteral("此货位正在使用，不能删除！"));
}

// ---------------------------------------------------------------- FrmAddNewStock

FrmAddNewStock::FrmAddNewStock(QWidget *parent) : StockDialogBase(parent)
{
    setObjectName(QStringLiteral("FrmAddNewStock"));
    setWindowTitle(QStringLiteral("添加库房"));
    connect(cmdOK, &QPushButton::clicked, this, &FrmAddNewStock::cmdOK_Click);
    watchTextBoxes();
}

void FrmAddNewStock::Load()
{
    txtStockNO->clear();
    txtStockName->clear();
    txtMemo->clear();
    CmbStockType->setCurrentIndex(-1);
    txtStockNO->setFocus();
}

void FrmAddNewStock::cmdOK_Click()
{
    // After a refused check or a failed save the dialog stays open with its text.
    if (!saveGuarded(cmdOK, objectName(), [this] { return CheckStockInput(objectName()) && SaveStock(true, objectName()); }))
        return;
    // Taken from the boxes before the dialog closes, so the item does not depend on what closing
    // does to them.
    const QString item = itemText();
    accept();
    // Without an opener the warehouse is still saved; there is just no combo to put it into.
    if (MediAddTarget *target = MediAddTarget::opener(Tag))
        MediAddTarget::putItem(target->CmbStock(), item, target->txtMemo());
}
