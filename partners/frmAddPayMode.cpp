/*
 * Edits one branch store, with the current mode kept in the Tag property of cmdOK. prepare empties
 * or fills the boxes and sets that mode, InitForm shows the dialog after it, and cmdOK_Click runs
 * CheckFdInput and then SaveFd through saveGuarded. SaveFd writes the row and, for a new store,
 * its prices in one transaction; on failure the boxes keep what was typed. After an add the dialog
 * reads the row back, hands it to WriteNewToForm and clears itself for the next store, while a
 * saved edit closes it.
 */
#include "frmAddPayMode.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "clsEditGrid.h"
#include "modFunction.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Empty unless set from outside, so SaveFd tests it first: calling an empty std::function throws.
std::function<void(frmAddPayMode *)> frmAddPayMode::onGenerating;

namespace {
// Also the caption of this dialog's list in frmBaseInfo.cpp; WriteNewToForm gets it to name the
// list a new row belongs to, so the two texts must stay equal.
const QString ListCaption = QStringLiteral("分店信息管理");
// The module name the error log has always used for this dialog.
const QString Module = QStringLiteral("frmAddFd");
// Used as placeholder, not as text: text() has to stay empty so that SaveFd can tell an untouched
// password from a typed one.
const QString PwdMask = QStringLiteral("******");

// maxLength 0: no cap, the box's text is refused in bytes by CheckFdInput.
QLineEdit *lineBox(QWidget *owner, const char *name, int maxLength, const QString &text = QString())
{
    auto *e = new QLineEdit(text, owner);
    e->setObjectName(QString::fromLatin1(name));
    // setMaxLength cuts longer text without telling the user, so it is skipped for the boxes whose
    // length CheckFdInput reports.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}
}

frmAddPayMode::frmAddPayMode(QWidget *parent) : PartnerDialog(parent)
{
    setObjectName(QStringLiteral("frmAddPayMode"));
    setWindowTitle(ListCaption);
    txtFdID = lineBox(this, "txtFdID", 0);
    txtFdName = lineBox(this, "txtFdName", 255);
    TxtFdAddress = lineBox(this, "TxtFdAddress", 255);
    TxtFdTelePhone = lineBox(this, "TxtFdTelePhone", 255);
    TxtFdWebName = lineBox(this, "TxtFdWebName", 255);
    TxtMemo = lineBox(this, "TxtMemo", 255);
    cmbType = new QComboBox(this);
    cmbType->setObjectName(QStringLiteral("cmbType"));
    // The position of an item is its type number: prepare uses FdType directly as the index, so a
    // new type goes at the end and the 0 to 2 range there grows with it.
    cmbType->addItems({QStringLiteral("0-分店"), QStringLiteral("1-总店"), QStringLiteral("2-加盟")});
    chkFlag = new QCheckBox(QStringLiteral("本地编号"), this);
    chkFlag->setObjectName(QStringLiteral("chkFlag"));
    TxtDataBase = lineBox(this, "TxtDataBase", 0);
    TxtPWd = lineBox(this, "TxtPWd", 50);
    TxtPWd->setEchoMode(QLineEdit::Password);
    TxtDataPort = lineBox(this, "TxtDataPort", 50, QStringLiteral("1433"));
    TxtUsername = lineBox(this, "TxtUsername", 0, QStringLiteral("sa"));
    TxtTimeOut = lineBox(this, "TxtTimeOut", 50, QStringLiteral("300"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("分店编号："), txtFdID);
    form->addRow(QStringLiteral("分店名称："), txtFdName);
    form->addRow(QStringLiteral("分店地址："), TxtFdAddress);
    form->addRow(QStringLiteral("分店电话："), TxtFdTelePhone);
    form->addRow(QStringLiteral("分店域名："), TxtFdWebName);
    form->addRow(QStringLiteral("分店类型："), cmbType);
    form->addRow(QStringLiteral("本店标志："), chkFlag);
    form->addRow(QStringLiteral("数据库名："), TxtDataBase);
    form->addRow(QStringLiteral("用户名："), TxtUsername);
    form->addRow(QStringLiteral("    密码："), TxtPWd);
    form->addRow(QStringLiteral("    端口："), TxtDataPort);
    form->addRow(QStringLiteral("数据延时："), TxtTimeOut);
    form->addRow(QStringLiteral("备注："), TxtMemo);
    auto *hint = new QLabel(QStringLiteral("提示：总店编号设置为1000，分店编号要以0开头的4位数字"), this);

    FrmJd = new QFrame(this);
    FrmJd->setObjectName(QStringLiteral("FrmJd"));
    FrmJd->setFrameShape(QFrame::Box);
    auto *notice = new QLabel(QStringLiteral("正在生成分店药品价格信息请等待..."), FrmJd);
    (new QVBoxLayout(FrmJd))->addWidget(notice);
    FrmJd->hide();

    cmdOK = new QPushButton(QStringLiteral("添加(&A)"), this);
    cmdCancel = new QPushButton(QStringLiteral("放 弃(&C)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(FrmJd);
    addButtonRow(layout, {cmdOK, cmdCancel});
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdOK, &QPushButton::clicked, this, &frmAddPayMode::cmdOK_Click);
    watchTextBoxes();
    // The mode until prepare sets it for the record at hand.
    cmdOK->setProperty("Tag", QStringLiteral("New"));
}

QString frmAddPayMode::id() const
{
    return txtFdID->text().trimmed();
}

// The boxes are reset before the read, so a store that cannot be read leaves nothing of the
// previous one behind. A key of blanks only counts as no key and means a new store.
bool frmAddPayMode::prepare(const QString &mFiledID)
{
    const QString key = mFiledID.trimmed();
    for (QLineEdit *e : {txtFdID, txtFdName, TxtFdAddress, TxtFdTelePhone, TxtFdWebName, TxtMemo, TxtDataBase, TxtPWd})
        e->clear();
    TxtPWd->setPlaceholderText(QString());
    TxtDataPort->setText(QStringLiteral("1433"));
    TxtUsername->setText(QStringLiteral("sa"));
    TxtTimeOut->setText(QStringLiteral("300"));
    cmbType->setCurrentIndex(-1);
    chkFlag->setChecked(false);
    // The code tells the save which row to write, so it can be typed only for a new store.
    txtFdID->setEnabled(key.isEmpty());
    FrmJd->hide();
    cmdOK->setProperty("Tag", key.isEmpty() ? QStringLiteral("New") : QStringLiteral("Edit"));
    cmdOK->setText(key.isEmpty() ? QStringLiteral("添加(&A)") : QStringLiteral("确定(&Q)"));
    if (key.isEmpty())
        return true;
    const RowSet rs = readRecord(QStringLiteral("SelPayMode"), key, QStringLiteral("读取分店信息时错误."));
    if (rs.isEmpty())
        return false;
    const auto text = [&rs](const char *field) { return rs.text(0, QString::fromLatin1(field)).trimmed(); };
    txtFdID->setText(text("FdID"));
    txtFdName->setText(text("FdName"));
    TxtFdAddress->setText(text("address"));
    TxtFdTelePhone->setText(text("telephone"));
    TxtFdWebName->setText(text("iporwebname"));
    TxtMemo->setText(text("memo"));
    TxtDataBase->setText(text("FdDatabase"));
    TxtDataPort->setText(text("DataPort"));
    TxtUsername->setText(text("Loginname"));
    TxtTimeOut->setText(text("TimeOut"));
    const int type = rs.value(0, QStringLiteral("FdType")).toInt();
    // FdType 1 selects "1-总店"; a value such as 3 has no item and leaves the box unselected instead
    // of showing a wrong type.
    cmbType->setCurrentIndex(type >= 0 && type <= 2 ? type : -1);
    chkFlag->setChecked(rs.value(0, QStringLiteral("localflag")).toInt() != 0);
    // The record only says whether a password exists, and the box itself stays empty.
    if (rs.value(0, QStringLiteral("HasPwd")).toInt() != 0)
        TxtPWd->setPlaceholderText(PwdMask);
    return true;
}

void frmAddPayMode::InitForm(const QString &mFiledID)
{
    // When the read fails the dialog is not shown. Otherwise focus starts on the name for an edit,
    // because the disabled code box cannot take it.
    if (!prepare(mFiledID))
        return;
    (mFiledID.trimmed().isEmpty() ? txtFdID : txtFdName)->setFocus();
    showModal();
}

// Stops at the first failing check, with the focus on the box to correct wherever the check is
// made here. The lookup of a free code comes last, so the database is not asked about input that
// is refused anyway.
bool frmAddPayMode::CheckFdInput()
{
    struct Check {
        QLineEdit *box;
        const char *caption;
        short size;
    };
    for (const Check &c : {Check{txtFdID, "分店编号", 10}, Check{TxtDataBase, "数据库名", 50}, Check{TxtUsername, "用户名", 50}}) {
        QString t = c.box->text().trimmed();
        if (!TestFieldValue(t, QString::fromUtf8(c.caption), 1, c.size, true, false)) {
            c.box->setFocus();
            return false;
        }
    }
    if (!TestHeadOfficeType())
        return false;
    if (TxtDataPort->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("数据库端口不能为空，默认端口为1433,请设置！"));
        TxtDataPort->setFocus();
        return false;
    }
    QString t = TxtTimeOut->text().trimmed();
    if (!TestFieldValue(t, QStringLiteral("数据延时"), 3, -1, true, false)) {
        TxtTimeOut->setFocus();
        return false;
    }
    // An edited store would find its own code taken, so only a new one is looked up.
    return !isNewMode(cmdOK) || codeIsFree(QStringLiteral("SelPayMode"), id(), QStringLiteral("分店编号"), txtFdID, Module);
}

// Returns true only after the commit. An exception jumps over the commit, so a new store cannot
// remain without its prices.
bool frmAddPayMode::SaveFd(bool isNew)
{
    // The timeout is sent in whole units: 300.5 goes out as 300, and text that does not parse goes
    // out as null.
    const std::optional<Money> timeout = Money::parse(TxtTimeOut->text().trimmed());
    // Not trimmed, unlike the other boxes, since blanks can be part of a password.
    const QString typed = TxtPWd->text();
    // The values are matched to the procedure by position, so their order must not change on one
    // side alone.
    QVariantList args{id(),
                            txtFdName->text().trimmed(),
                            TxtFdAddress->text().trimmed(),
                            TxtFdTelePhone->text().trimmed(),
                            TxtFdWebName->text().trimmed(),
                            TxtMemo->text().trimmed(),
                            cmbType->currentIndex() < 0 ? QString() : GetItemCode(cmbType->currentText()),
                            chkFlag->isChecked() ? 1 : 0,
                            isNew ? 1 : 0,
                            gCurUser.UserID,
                            TxtDataBase->text().trimmed(),
                            // Only a typed password replaces the stored one.
                            typed.isEmpty() ? QVariant() : QVariant(typed),
                            TxtDataPort->text().trimmed(),
                            TxtUsername->text().trimmed(),
                            timeout ? QVariant(static_cast<int>(timeout->raw() / Money::Scale)) : QVariant()};
    QString failure;
    try {
        Connection &c = DataEnv::instance().Conn();
        Transaction t(c);
        DataEnv::instance().execute(QStringLiteral("UpatePayMode"), args);
        if (isNew) {
            FrmJd->show();
            FrmJd->repaint();
            // The price run blocks the event loop, so the notice has to be painted before it
            // starts. User input is held back, or a click could act on the dialog in the middle of
            // the transaction.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (onGenerating)
                onGenerating(this);
            // Comes after the store's row is written, within the same transaction.
            DataEnv::instance().execute(QStringLiteral("UpdateFdPrice"), {id()});
        }
        t.commit();
    } catch (const DbError &e) {
        // The row holds the password: neither the failing row's details nor
        // the connection's own texts are kept.
        failure = errorWithoutDetails(e.text());
        WriteErrLog(Module, QStringLiteral("cmdOK_Click"), failure);
    }
    // Reached after success and failure alike, so the notice does not stay up behind a message.
    FrmJd->hide();
    if (failure.isEmpty())
        return true;
    // An "already exists" answer is something the user can correct, so it is shown as a notice and
    // not as an error. It can still come after codeIsFree has passed, when the code is taken in
    // between.
    if (failure.startsWith(QStringLiteral("已有此")))
        Msg::box(failure, Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
    else
        Msg::error(failure);
    return false;
}

void frmAddPayMode::ClearFdInput()
{
    for (QLineEdit *e : {txtFdID, txtFdName, TxtFdAddress, TxtFdTelePhone, TxtFdWebName, TxtMemo, TxtDataBase, TxtPWd,
                         TxtUsername, TxtTimeOut})
        e->clear();
    TxtPWd->setPlaceholderText(QString());
    TxtDataPort->setText(QStringLiteral("1433"));
    chkFlag->setChecked(false);
    // The next store is most likely another branch.
    cmbType->setCurrentIndex(0);
    txtFdID->setFocus();
}

// The mode is read once at the start, so the save and the step after it agree on it.
void frmAddPayMode::cmdOK_Click()
{
    const bool fresh = isNewMode(cmdOK);
    saveGuarded(cmdOK, Module, [this, fresh] { return CheckFdInput() && SaveFd(fresh); },
                [this, fresh] {
                    if (!fresh) {
                        accept();
                        return;
                    }
                    RowSet added;
                    // The store is already committed here, so a failed read is only logged and
                    // WriteNewToForm gets an empty set.
                    try {
                        added = DataEnv::instance().open(QStringLiteral("PayModeSel"), {id()});
                    } catch (const DbError &e) {
                        WriteErrLog(Module, QStringLiteral("cmdOK_Click"), errorWithoutDetails(e.text()));
                    }
                    WriteNewToForm(ListCaption, added);
                    // Has to follow the read above, because id() takes the code from the box
                    // emptied here.
                    ClearFdInput();
                });
}
