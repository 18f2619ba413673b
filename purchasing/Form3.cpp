/*
 * Takes a receipt number, drug code and batch number and has the stored procedure hsp_ClearJkFlag
 * clear the settled mark. Enter walks through the boxes to the clear button, whose handler checks
 * the right, calls the procedure, writes one operation log entry per returned row and then empties
 * the form. A missing right, a database error or no match ends the handler early and leaves the
 * typed values in place.
 */
#include "Form3.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "modCorvalis.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {
// The settlement window in FrmGHSJkByMedi.cpp uses the same number as its checking right.
constexpr int RightJKCheck = 29;
}

Form3::Form3(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Form3"));
    auto *form = new QFormLayout(this);
    TxtDh = new QLineEdit(this);
    TxtDh->setObjectName(QStringLiteral("TxtDh"));
    TxtMedi = new QLineEdit(this);
    TxtMedi->setObjectName(QStringLiteral("TxtMedi"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    form->addRow(QStringLiteral("进货单号："), TxtDh);
    form->addRow(QStringLiteral("药品编码："), TxtMedi);
    form->addRow(QStringLiteral("药品批号："), Text1);
    Command2 = new QPushButton(QStringLiteral("清除"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1 = new QPushButton(QStringLiteral("退出"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    form->addRow(buttons);
    for (QLineEdit *box : {TxtDh, TxtMedi, Text1})
        box->installEventFilter(this);
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);
    resize(312, 213);
}

// Swallowing Enter keeps QDialog from clicking its default button while the boxes are still being
// filled. Focus follows creation order: from Text1 it reaches Command2, which has no filter, so
// the next Enter clicks it.
bool Form3::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Form3::Command2_Click()
{
    // Reopening settled goods changes the supplier's balance: the check right.
    if (!JudgeRight(RightJKCheck)) {
        Msg::info(QStringLiteral("您没有复核权限！！"));
        return;
    }
    const QString no = TxtDh->text().trimmed();
    ProcResult r;
    try {
        // The procedure runs in one transaction of its own, ended before any message.
        r = Procedures::call(DataEnv::instance().Conn(), QStringLiteral("hsp_ClearJkFlag"),
                             {no, TxtMedi->text().trimmed(), Text1->text().trimmed(), gCurUser.UserID});
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("Form3"), QStringLiteral("Command2_Click"), e.text());
        Msg::error(e.text());
        return;
    }
    if (r.ret != 0) {
        Msg::info(QStringLiteral("没有找到可清除结款标志的进货明细！"));
        return;
    }
    // The multi-argument arg() fills all places in one pass, so a %1 inside an old memo stays as
    // it is.
    for (int i = 0; i < r.rows.count(); ++i)
        WriteOperLog(QStringLiteral("清除结款标志：进货单‘%1’药品‘%2’批号‘%3’，原备注‘%4’，原发票号‘%5’")
                         .arg(no, TxtMedi->text().trimmed(), Text1->text().trimmed(), r.rows.text(i, QStringLiteral("Memo")),
                              r.rows.text(i, QStringLiteral("fphm"))));
    // Clearing has to follow the log loop, which still reads the drug code and batch from the
    // boxes.
    TxtDh->clear();
    TxtMedi->clear();
    Text1->clear();
    TxtDh->setFocus();
    Msg::box(QStringLiteral("结款标志清除成功！"), Msg::OK, Msg::NoIcon, QApplication::applicationDisplayName());
}
