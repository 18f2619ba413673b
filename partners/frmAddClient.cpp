/*
 * Edits one wholesale client in nine text boxes and a price level, addressed by box number
 * throughout. Preparing the form either draws a new code or loads the stored record, and the mode
 * set then decides what a save does. A save checks the fields, the store type and, for a new
 * client, that the code is free, before the command is run. After that an edit closes the dialog,
 * while an addition passes the new row to the list and clears the form for another client.
 */
#include "frmAddClient.h"
#include "CHelpCode.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "MessageService.h"
#include "clsEditGrid.h"
#include "modFunction.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Serves as the window title and also tells WriteNewToForm which list receives a new client, so it
// has to match that list's caption.
const QString ListCaption = QStringLiteral("批发客户信息管理");
const QString Module = QStringLiteral("frmAddClient");
}

frmAddClient::frmAddClient(QWidget *parent) : PartnerDialog(parent)
{
    setObjectName(Module);
    setWindowTitle(ListCaption);
    const char *const labels[] = {"编  号:", "名  称:", "助记码：", "联系人:", "联系电话:", "传  真:", "所在区域:", "地  址:", "备   注:"};
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    for (int i = 0; i < 9; ++i) {
        QWidget *w = nullptr;
        if (i >= 7) {
            auto *e = new QPlainTextEdit(page);
            // Without this, Tab would be typed into the multi-line box instead of moving on.
            e->setTabChangesFocus(true);
            e->setFixedHeight(60);
            w = e;
        } else {
            // No length cap: a longer text is kept and refused in bytes by the check.
            w = new QLineEdit(page);
        }
        w->setObjectName(QStringLiteral("txtClientInfo%1").arg(i));
        txtClientInfo << w;
        form->addRow(QString::fromUtf8(labels[i]), w);
    }
    cboBatchLevel = new QComboBox(page);
    cboBatchLevel->setObjectName(QStringLiteral("cboBatchLevel"));
    form->addRow(QStringLiteral("批发级别:"), cboBatchLevel);
    txtClientInfo[0]->setEnabled(false);

    TabClient = new QTabWidget(this);
    TabClient->setObjectName(QStringLiteral("TabClient"));
    TabClient->addTab(page, QStringLiteral("添加"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TabClient);
    addEditButtons(layout, cmdOK, CmdDel, cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, &frmAddClient::cmdOK_Click);
    connect(CmdDel, &QPushButton::clicked, this, &frmAddClient::CmdDel_Click);
    // The help code follows the name as the user types it; loading a client
    // keeps the stored one.
    connect(static_cast<QLineEdit *>(txtClientInfo[1]), &QLineEdit::textEdited, this, [this](const QString &name) {
        setBoxText(2, gHelpCode().GetHelpCode(name.trimmed()).left(20));
    });
    watchTextBoxes();
    cmdOK->setProperty("Tag", QStringLiteral("New"));
}

QString frmAddClient::boxText(int i) const
{
    // An index outside the list yields a null widget, both casts then fail, and the result is an
    // empty string.
    if (auto *e = qobject_cast<QLineEdit *>(txtClientInfo.value(i)))
        return e->text().trimmed();
    if (auto *e = qobject_cast<QPlainTextEdit *>(txtClientInfo.value(i)))
        return e->toPlainText().trimmed();
    return QString();
}

void frmAddClient::setBoxText(int i, const QString &text)
{
    if (auto *e = qobject_cast<QLineEdit *>(txtClientInfo.value(i)))
        e->setText(text);
    else if (auto *e = qobject_cast<QPlainTextEdit *>(txtClientInfo.value(i)))
        e->setPlainText(text);
}

bool frmAddClient::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        const int at = txtClientInfo.indexOf(qobject_cast<QWidget *>(o));
        // Just the single-line boxes are handled, so Up and Down still move the cursor inside the
        // address and the memo. The key is consumed even when the focus stays: Up in the name box
        // finds the disabled code box and does nothing.
        if (at >= 0 && qobject_cast<QLineEdit *>(o) && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            QWidget *next = txtClientInfo.value(at + (key == Qt::Key_Down ? 1 : -1));
            if (next && next->isEnabled())
                next->setFocus();
            return true;
        }
    }
    return PartnerDialog::eventFilter(o, e);
}

void frmAddClient::proposeCode()
{
    try {
        // When the counter fails, the error is logged without a message and the code stays empty;
        // the dialog still opens, and CheckClientInput then refuses the save because a code is
        // required.
        SetClassId(static_cast<QLineEdit *>(txtClientInfo[0]), QStringLiteral("CLIENTAA"));
    } catch (const DbError &e) {
        setBoxText(0, QString());
        WriteErrLog(Module, QStringLiteral("InitForm"), e.text(), &e.dbErrors());
    }
}

bool frmAddClient::prepare(const QString &mFiledID)
{
    const QString key = mFiledID.trimmed();
    cboBatchLevel->clear();
    cboBatchLevel->addItems({QStringLiteral("1-批发价"), QStringLiteral("2-参考(批)"), QStringLiteral("3-参考(零)")});
    cboBatchLevel->setCurrentIndex(0);
    for (int i = 0; i < txtClientInfo.size(); ++i)
        setBoxText(i, QString());
    txtClientInfo[0]->setEnabled(false);
    setNewMode(key.isEmpty(), cmdOK, CmdDel);
    TabClient->setTabText(0, QStringLiteral("添加"));
    if (key.isEmpty()) {
        proposeCode();
        return true;
    }
    const RowSet rs = readRecord(QStringLiteral("ClientInfoSel"), key, QStringLiteral("读取批发客护信息时错误."));
    if (rs.isEmpty())
        return false;
    const char *const fields[] = {"ClientID", "ClientName", "HelpCode", "LinkMan", "Telephone", "Fax", "LocalInfo", "Address", "Memo"};
    for (int i = 0; i < 9; ++i)
        setBoxText(i, rs.text(0, QString::fromLatin1(fields[i])).trimmed());
    // The level is stored as the zero-based position in the combo, not as the digit shown: 0
    // selects "1-批发价" and 2 selects "3-参考(零)". A value such as 3 leaves nothing selected.
    const int level = rs.value(0, QStringLiteral("BatchLevel")).toInt();
    cboBatchLevel->setCurrentIndex(level >= 0 && level <= 2 ? level : -1);
    return true;
}

void frmAddClient::InitForm(const QString &mFiledID)
{
    if (!prepare(mFiledID))
        return;
    txtClientInfo[1]->setFocus();
    showModal();
}

bool frmAddClient::CheckClientInput()
{
    struct Check {
        int box;
        const char *caption;
        short size;
        bool required;
    };
    // The row order is the order in which errors are reported, which differs from the box order.
    // The sizes are the longest texts accepted.
    static const Check checks[] = {{0, "客户编号", 10, true}, {1, "客户名称", 80, true}, {2, "助记编", 20, true},
                                   {6, "所在区域", 40, false}, {3, "联系人", 100, false}, {5, "传真", 100, false},
                                   {7, "地址", 90, false},    {4, "电话", 100, false},    {8, "备注", 255, false}};
    for (const Check &c : checks) {
        QString t = boxText(c.box);
        if (!TestFieldValue(t, QString::fromUtf8(c.caption), 1, c.size, c.required, false)) {
            txtClientInfo[c.box]->setFocus();
            return false;
        }
    }
    // The store type and the code are tested after the fields, so a typing error is reported
    // first. An edit skips the code test, since its own code is already taken.
    if (!TestHeadOfficeType())
        return false;
    return !isNewMode(cmdOK) || codeIsFree(QStringLiteral("ClientInfoSel"), code(), QStringLiteral("客户编码"), nullptr, Module);
}

bool frmAddClient::SaveClient(bool isNew)
{
    // The arguments follow the command's order, not the box order: area, link man, fax and
    // telephone come from boxes 6, 3, 5 and 4, and the help code goes last.
    return savePartner(Module, QStringLiteral("UpdateClientInfo"),
                       {code(), boxText(1), boxText(6), boxText(3), boxText(5), boxText(4), boxText(7), boxText(8),
                        cboBatchLevel->currentIndex(), isNew ? 1 : 0, gCurUser.UserID, boxText(2)});
}

void frmAddClient::ClearClientInput()
{
    // The memo and the price level stay for the next client.
    for (int i = 0; i <= 7; ++i)
        setBoxText(i, QString());
    proposeCode();
    txtClientInfo[1]->setFocus();
}

void frmAddClient::cmdOK_Click()
{
    // Read once at the click, so that the save and the follow-up act on the same mode.
    const bool fresh = isNewMode(cmdOK);
    saveGuarded(cmdOK, Module, [this, fresh] { return CheckClientInput() && SaveClient(fresh); },
                [this, fresh] {
                    if (!fresh) {
                        accept();
                        return;
                    }
                    // The save stands even when the new row cannot be read back for the list.
                    RowSet added;
                    try {
                        // Must run before ClearClientInput, which replaces the saved code in box 0
                        // with the next one from the counter.
                        added = DataEnv::instance().open(QStringLiteral("SelClientInfo"), {code()});
                    } catch (const DbError &e) {
                        WriteErrLog(Module, QStringLiteral("cmdOK_Click"), e.text(), &e.dbErrors());
                    }
                    WriteNewToForm(ListCaption, added);
                    ClearClientInput();
                });
}

void frmAddClient::CmdDel_Click()
{
    // The gate is passed as a function, so the store type is tested after the user has confirmed
    // and not before.
    deletePartner(CmdDel, QStringLiteral("确定要删除此客户吗？"), &TestHeadOfficeType, QStringLiteral("DelClient"), code(),
                  QStringLiteral("删除成功！ "), QStringLiteral("此客户正在使用，不能删除！"));
}
