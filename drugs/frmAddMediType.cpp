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
    cmdOK = new QPushButton(QStringLiteral("添加(&A)"), this);
    CmdDel = new QPushButton(QStringLiteral("删除(D)"), this);
    cmdCancel = new QPushButton(QStringLiteral("放 弃(&C)"), this);
    txtTypeID->setObjectName(QStringLiteral("txtTypeID"));
    txtTypeName->setObjectName(QStringLiteral("txtTypeName"));
    TxtTypeCode->setObjectName(QStringLiteral("TxtTypeCode"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    CmdDel->setObjectName(QStringLiteral("CmdDel"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    txtTypeID->setMaxLength(4);
    txtTypeName->setMaxLength(40);
    TxtTypeCode->setMaxLength(1);
    for (QPushButton *b : {cmdOK, CmdDel, cmdCancel})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("剂型编号:"), this), 0, 0);
    grid->addWidget(txtTypeID, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("剂型名称:"), this), 1, 0);
    grid->addWidget(txtTypeName, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("剂 型 码:"), this), 2, 0);
    grid->addWidget(TxtTypeCode, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(CmdDel);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, &frmAddMediType::cmdOK_Click);
    connect(CmdDel, &QPushButton::clicked, this, &frmAddMediType::CmdDel_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    watchTextBoxes();
    prepare(QString());
}

bool frmAddMediType::isNew() const
{
    return cmdOK->property("Tag").toString() == QLatin1String("New");
}

bool frmAddMediType::prepare(const QString &mFiledID)
{
    const QString key = mFiledID.trimmed();
    txtTypeID->clear();
    txtTypeName->clear();
    TxtTypeCode->clear();
    if (key.isEmpty()) {
        txtTypeID->setEnabled(true);
        CmdDel->setEnabled(false);
        cmdOK->setProperty("Tag", QStringLiteral("New"));
        cmdOK->setText(QStringLiteral("添加(&A)"));
        return true;
    }
    txtTypeID->setEnabled(false);
    CmdDel->setEnabled(true);
    cmdOK->setProperty("Tag", QStringLiteral("Edit"));
    cmdOK->setText(QStringLiteral("确定(&Q)"));
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("SelMediType"), {key});
    } catch (const DbError &e) {
        WriteErrLog(objectName(), QStringLiteral("InitForm"), e.text(), &e.dbErrors());
    }
    if (rs.isEmpty()) {
        Msg::box(QStringLiteral("读取药品剂型信息时发生错误."), Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
        return false;
    }
    txtTypeID->setText(rs.text(0, QStringLiteral("TypeID")).trimmed());
    txtTypeName->setText(rs.text(0, QStringLiteral("TypeName")).trimmed());
    TxtTypeCode->setText(rs.text(0, QStringLiteral("typecode")).trimmed());
    return true;
}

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
    if (isNew()) {
        try {
            if (!DataEnv::instance().open(QStringLiteral("SelMediType"), {code}).isEmpty()) {
                Msg::box(QStringLiteral("已有此剂型编码（") + code + QStringLiteral("）..."), Msg::OK, Msg::Exclamation,
                         QStringLiteral("提示"));
                txtTypeID->setFocus();
                return false;
            }
        } catch (const DbError &e) {
            Msg::box(e.text(), Msg::OK, Msg::Information, QStringLiteral("提示"));
            return false;
        }
    }
    return true;
}

bool frmAddMediType::SaveMediType()
{
    const QString code = txtTypeID->text().trimmed();
    const bool fresh = isNew();
    RowSet added;
    try {
        Connection &c = DataEnv::instance().Conn();
        Transaction t(c);
        DataEnv::instance().execute(QStringLiteral("UpdateMediType"),
                                    {code, txtTypeName->text().trimmed(), TxtTypeCode->text().trimmed(), fresh ? 1 : 0,
                                     gCurUser.UserID});
        t.commit();
        if (fresh)
            added = DataEnv::instance().open(QStringLiteral("MediTypeSel"), {code});
    } catch (const DbError &e) {
        WriteErrLog(objectName(), QStringLiteral("cmdOK_Click"), e.text(), &e.dbErrors());
        Msg::error(e.text());
        return false;
    }
    if (fresh)
        WriteNewToForm(ListCaption, added);
    return true;
}

void frmAddMediType::cmdOK_Click()
{
    cmdOK->setEnabled(false);
    try {
        if (TestMediTypeInput() && SaveMediType()) {
            if (isNew()) {
                txtTypeID->clear();
                txtTypeName->clear();
                TxtTypeCode->clear();
                txtTypeID->setFocus();
            } else {
                cmdOK->setEnabled(true);
                accept();
                return;
            }
        }
    } catch (const std::exception &e) {
        WriteErrLog(objectName(), QStringLiteral("cmdOK_Click"), QString::fromStdString(e.what()));
    }
    cmdOK->setEnabled(true);
}

void frmAddMediType::CmdDel_Click()
{
    CmdDel->setEnabled(false);
    const QString code = txtTypeID->text().trimmed();
    int result = -1;
    try {
        if (Msg::box(QStringLiteral("确定要删除此剂型吗？"), Msg::YesNo | Msg::DefaultButton2, Msg::Question,
                     QStringLiteral("提示")) == Msg::AnsYes
            && TestHeadOfficeWrite())
            result = DataEnv::instance().execute(QStringLiteral("DelMediType"), {code});
    } catch (const DbError &e) {
        WriteErrLog(objectName(), QStringLiteral("CmdDel_Click"), e.text(), &e.dbErrors());
        Msg::error(e.text());
    }
    CmdDel->setEnabled(true);
    if (result == 0) {
        Msg::box(QStringLiteral("删除成功！ "), Msg::OK, Msg::Information, QStringLiteral("提示"));
        accept();
    } else if (result > 0) {
        Msg::box(QStringLiteral("此剂型正在使用，不能删除！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
    }
}
