/*
 * Loads a dosage form into three text boxes, checks what was typed and writes it back under its
 * code. prepare picks new or edit mode from the key, and the check, the save and the step after
 * the save ask isNewMode(cmdOK) for that choice, so prepare has to come first; the constructor
 * runs it once with an empty key. OK leads through TestMediTypeInput to SaveMediType inside
 * saveGuarded, and a new row is also handed to the list.
 */
#include "frmAddMediType.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MessageService.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString ListCaption = QStringLiteral("药品类型信息管理");
}

frmAddMediType::frmAddMediType(QWidget *parent) : BaseInfoDialog(parent)
{
    setObjectName(QStringLiteral("frmAddMediType"));
    setWindowTitle(QStringLiteral("药品类型信息管理"));
    txtTypeID = new QLineEdit(this);
    txtTypeName = new QLineEdit(this);
    TxtTypeCode = new QLineEdit(this);
    txtTypeID->setObjectName(QStringLiteral("txtTypeID"));
    txtTypeName->setObjectName(QStringLiteral("txtTypeName"));
    TxtTypeCode->setObjectName(QStringLiteral("TxtTypeCode"));
    // No length cap: a longer text is kept and refused in bytes by the check.
    TxtTypeCode->setMaxLength(1);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("剂型编号:"), this), 0, 0);
    grid->addWidget(txtTypeID, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("剂型名称:"), this), 1, 0);
    grid->addWidget(txtTypeName, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("剂 型 码:"), this), 2, 0);
    grid->addWidget(TxtTypeCode, 2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    addEditButtons(layout, cmdOK, CmdDel, cmdCancel);

    connect(cmdOK, &QPushButton::clicked, this, &frmAddMediType::cmdOK_Click);
    connect(CmdDel, &QPushButton::clicked, this, &frmAddMediType::CmdDel_Click);
    watchTextBoxes();
    // Comes last because it fills the boxes and sets the buttons created above; the empty key
    // starts the dialog in new mode.
    prepare(QString());
}

bool frmAddMediType::prepare(const QString &mFiledID)
{
    const QString key = mFiledID.trimmed();
    txtTypeID->clear();
    txtTypeName->clear();
    TxtTypeCode->clear();
    // The code is the key of the row, so it can be typed for a new row and is locked in an edit.
    txtTypeID->setEnabled(key.isEmpty());
    setNewMode(key.isEmpty(), cmdOK, CmdDel);
    if (key.isEmpty())
        return true;
    // With no row the result is false, the boxes stay blank and InitForm does not show the dialog.
    const RowSet rs = readRecord(QStringLiteral("SelMediType"), key, QStringLiteral("读取药品剂型信息时发生错误."));
    if (rs.isEmpty())
        return false;
    txtTypeID->setText(rs.text(0, QStringLiteral("TypeID")).trimmed());
    txtTypeName->setText(rs.text(0, QStringLiteral("TypeName")).trimmed());
    TxtTypeCode->setText(rs.text(0, QStringLiteral("typecode")).trimmed());
    return true;
}

// A key of blanks counts as no key here as in prepare, so the focus fits the mode: the code box
// for a new row, the name box in an edit, where the code box is disabled.
void frmAddMediType::InitForm(const QString &mFiledID)
{
    if (!prepare(mFiledID))
        return;
    (mFiledID.trimmed().isEmpty() ? txtTypeID : txtTypeName)->setFocus();
    showModal();
}

bool frmAddMediType::TestMediTypeInput()
{
    QString code = txtTypeID->text().trimmed();
    if (!TestFieldValue(code, QStringLiteral("剂型编码"), 1, 4, true, false)) {
        txtTypeID->setFocus();
        return false;
    }
    QString name = txtTypeName->text().trimmed();
    if (!TestFieldValue(name, QStringLiteral("剂型名称"), 1, 40, true, false)) {
        txtTypeName->setFocus();
        return false;
    }
    if (TxtTypeCode->text().trimmed().isEmpty()) {
        Msg::box(QStringLiteral("请登记剂型码！"), Msg::OK, Msg::Information, QStringLiteral("提示："));
        TxtTypeCode->setFocus();
        return false;
    }
    if (!TestHeadOfficeWrite())
        return false;
    // In an edit the code is already in use by the row itself, so the || skips codeIsFree unless
    // the row is new.
    return !isNewMode(cmdOK) || codeIsFree(QStringLiteral("SelMediType"), code, QStringLiteral("剂型编码"), txtTypeID);
}

bool frmAddMediType::SaveMediType()
{
    const QString code = txtTypeID->text().trimmed();
    // Read once, so that the 1 or 0 sent to UpdateMediType, the query named for reading the row
    // back and the call to the list agree on the mode.
    const bool fresh = isNewMode(cmdOK);
    RowSet added;
    if (!saveRecord(objectName(), QStringLiteral("UpdateMediType"),
                    {code, txtTypeName->text().trimmed(), TxtTypeCode->text().trimmed(), fresh ? 1 : 0, gCurUser.UserID},
                    fresh ? QStringLiteral("MediTypeSel") : QString(), code, &added))
        return false;
    if (fresh)
        WriteNewToForm(ListCaption, added);
    return true;
}

void frmAddMediType::cmdOK_Click()
{
    // The && keeps SaveMediType from running on refused input. The second function closes the
    // dialog after an edit, but after a new row it empties the boxes for the next one.
    saveGuarded(cmdOK, objectName(), [this] { return TestMediTypeInput() && SaveMediType(); }, [this] {
        if (!isNewMode(cmdOK)) {
            accept();
            return;
        }
        txtTypeID->clear();
        txtTypeName->clear();
        TxtTypeCode->clear();
        txtTypeID->setFocus();
    });
}

void frmAddMediType::CmdDel_Click()
{
    deleteRecord(CmdDel, QStringLiteral("确定要删除此剂型吗？"), QStringLiteral("DelMediType"),
                 txtTypeID->text().trimmed(), QStringLiteral("删除成功！ "), QStringLiteral("此剂型正在使用，不能删除！"));
}
