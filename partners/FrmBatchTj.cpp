/*
 * Shows a dialog with a store list and the details of one drug. The constructor builds the form,
 * routes key presses of the drug box through eventFilter and fills the store list. Enter in that
 * box leads to TxtMediid_Enter, which looks the drug up and copies its record into the other
 * boxes. Database errors are shown as messages and leave the window usable.
 */
#include "FrmBatchTj.h"
#include "MediLookup.h"
#include "DataEnv.h"
#include "DbError.h"
#include "MessageService.h"
#include "Money.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString Hint = QStringLiteral("提示");
}

FrmBatchTj::FrmBatchTj(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmBatchTj"));
    setWindowTitle(QStringLiteral("批量调整价格"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(twipsToPixelsX(6705), twipsToPixelsY(4035));

    Frame1 = new QGroupBox(QStringLiteral("批量调价"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    cboToStock = new QComboBox(Frame1);
    cboToStock->setObjectName(QStringLiteral("cboToStock"));
    // Each box is a child of Frame1 and gets its member's name as object name, so it can be found
    // by that name.
    const auto box = [this](const char *name) {
        auto *t = new QLineEdit(Frame1);
        t->setObjectName(QString::fromLatin1(name));
        return t;
    };
    TxtMediid = box("TxtMediid");
    Text2 = box("Text2");
    Text3 = box("Text3");
    Text4 = box("Text4");
    Text5 = box("Text5");
    Text6 = box("Text6");
    Text7 = box("Text7");
    lisFw = new QListWidget(Frame1);
    lisFw->setObjectName(QStringLiteral("lisFw"));
    cmdOk = new QPushButton(QStringLiteral("执行(&O)"), Frame1);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    // No adjustment rule is settled yet, so there is nothing to execute.
    cmdOk->setEnabled(false);
    cmdOk->setAutoDefault(false);
    cmdExit = new QPushButton(QStringLiteral("取消(&Q)"), Frame1);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // this one and close the window.
    cmdExit->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("选择分店："), cboToStock);
    form->addRow(QStringLiteral("药品编码："), TxtMediid);
    form->addRow(QStringLiteral("店内码："), Text2);
    form->addRow(QStringLiteral("生产厂家："), Text3);
    form->addRow(QStringLiteral("    规格："), Text4);
    form->addRow(QStringLiteral("    单位："), Text5);
    form->addRow(QStringLiteral("  成本价："), Text6);
    form->addRow(QStringLiteral("调整比例："), Text7);
    form->addRow(QStringLiteral("调整范围："), lisFw);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdExit);
    auto *inner = new QVBoxLayout(Frame1);
    inner->addLayout(form);
    inner->addLayout(buttons);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(Frame1);

    connect(cmdExit, &QPushButton::clicked, this, &QDialog::close);
    // The filter must be installed for eventFilter to see the keys of the drug box; a plain
    // QLineEdit passes them to no method of this class.
    TxtMediid->installEventFilter(this);

    SetFormIcon(this);
    CenterForm(this);
    try {
        // A failure leaves the store list unfilled or incomplete, but the constructor still
        // finishes and the window can open.
        FillFdCbo(cboToStock, QStringLiteral("全部分店"), QStringLiteral("全部分店"));
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, Hint);
    }
}

bool FrmBatchTj::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TxtMediid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true after the lookup consumes the key, so neither the line edit nor the
            // dialog's own Enter handling acts on it.
            TxtMediid_Enter();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Empty input does nothing. When the lookup fails or raises an error, the method returns before
// the first box is written, so the details of the previous drug stay on screen.
void FrmBatchTj::TxtMediid_Enter()
{
    const QString text = TxtMediid->text().trimmed();
    if (text.isEmpty())
        return;
    RowSet rs;
    try {
        if (!::MediInfoTest(text, rs))
            return;
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, Hint);
        return;
    }
    // The boxes the drug's record is shaped for.
    TxtMediid->setText(rs.text(0, QStringLiteral("MediID")).trimmed());
    // By now the typed text has been replaced by the MediID of the record found, so a drug entered
    // by help code shows its real code.
    Text2->setText(rs.text(0, QStringLiteral("helpword2")).trimmed());
    Text3->setText(rs.text(0, QStringLiteral("Factory")).trimmed());
    Text4->setText(rs.text(0, QStringLiteral("Spec")).trimmed());
    Text5->setText(rs.text(0, QStringLiteral("Unit")).trimmed());
    // The cost price is formatted as money with two decimals, so a stored 12.5 reads 12.50.
    Text6->setText(Money::fromStored(rs.value(0, QStringLiteral("BaseCostPrice"))).toString(2));
}

