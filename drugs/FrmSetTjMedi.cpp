/*
 * Finds one drug from a code the user types and sets or clears its special-price mark. Enter in
 * the code box runs TxtMediId_Enter(), which fills the read-only boxes, replaces the typed text
 * with the drug's own code and moves on to the mark. Enter there, or the button, runs
 * CmdAdd_Click(), which checks the mark and saves it under the code the box then holds. The
 * widgets are the only state the two steps share.
 */
#include "FrmSetTjMedi.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Money.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kHint = QStringLiteral("提示");
}

FrmSetTjMedi::FrmSetTjMedi(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSetTjMedi"));
    setWindowTitle(QStringLiteral("设置特价药品"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto box = [this](const char *name, bool readOnly) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    TxtMediId = box("TxtMediId", false);
    TxtSpec = box("Spec", true);
    TxtFactory = box("Factory", true);
    TxtUnit = box("unit", true);
    TxtSalePrice = box("saleprice", true);
    TxtCjPrice = box("cjprice", true);
    TxtCost = box("TxtCost", true);
    TxtMargin = box("TxtMargin", true);
    CmbTj = new QComboBox(this);
    CmbTj->setObjectName(QStringLiteral("CmbTj"));
    // The combo takes typed text as well as the two entries, so CmdAdd_Click() has to check the
    // text itself. Index 1 preselects "否".
    CmbTj->setEditable(true);
    CmbTj->addItems({QStringLiteral("是"), QStringLiteral("否")});
    CmbTj->setCurrentIndex(1);
    CmdAdd = new QPushButton(QStringLiteral("修改(&M)"), this);
    CmdExit = new QPushButton(QStringLiteral("退出(&E)"), this);
    CmdAdd->setObjectName(QStringLiteral("CmdAdd"));
    CmdExit->setObjectName(QStringLiteral("CmdExit"));
    // A push button in a QDialog is auto-default unless told otherwise, and Enter could then press
    // it. Enter belongs to eventFilter() here.
    CmdAdd->setAutoDefault(false);
    CmdExit->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("药品编号:"), TxtMediId);
    form->addRow(QStringLiteral("规格:"), TxtSpec);
    form->addRow(QStringLiteral("生产厂家:"), TxtFactory);
    form->addRow(QStringLiteral("单位:"), TxtUnit);
    form->addRow(QStringLiteral("售价:"), TxtSalePrice);
    form->addRow(QStringLiteral("利润:"), TxtCjPrice);
    form->addRow(QStringLiteral("成本价:"), TxtCost);
    form->addRow(QStringLiteral("毛利率:"), TxtMargin);
    form->addRow(QStringLiteral("特价商品:"), CmbTj);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdAdd);
    buttons->addWidget(CmdExit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(twipsToPixelsX(7245), twipsToPixelsY(2760));

    connect(CmdAdd, &QPushButton::clicked, this, &FrmSetTjMedi::CmdAdd_Click);
    connect(CmdExit, &QPushButton::clicked, this, &QDialog::reject);
    TxtMediId->installEventFilter(this);
    CmbTj->installEventFilter(this);
    SetFormIcon(this);
    CenterForm(this);
}

void FrmSetTjMedi::TxtMediId_Enter()
{
    QString text = TxtMediId->text().trimmed();
    RowSet rs;
    try {
        // No hit or a database error ends the lookup silently: the boxes and the focus stay as
        // they are.
        if (!SearchMedi(text, rs, QString(), 3) || rs.isEmpty())
            return;
    } catch (const DbError &) {
        return;
    }
    const Money sale = Money::fromStored(rs.value(0, rs.columnIndex(QStringLiteral("SalePrice"))));
    const Money cost = Money::fromStored(rs.value(0, rs.columnIndex(QStringLiteral("BaseCostPrice"))));
    const Money profit = sale - cost;
    TxtMediId->setText(rs.text(0, QStringLiteral("MediID")).trimmed());
    TxtSpec->setText(rs.text(0, QStringLiteral("Spec")).trimmed());
    TxtFactory->setText(rs.text(0, QStringLiteral("Factory")).trimmed());
    TxtUnit->setText(rs.text(0, QStringLiteral("Unit")).trimmed());
    TxtSalePrice->setText(sale.toString(2));
    TxtCjPrice->setText(profit.toString(2));
    TxtCost->setText(cost.toString(2));
    // Whole percent; below half a percent shows the sign alone.
    QString margin;
    // The margin is the profit as a share of the selling price: at 10.00 with a cost of 8.00, 2.00
    // * 100 / 10.00 gives "20%". A price of zero cannot be divided by, so the box is left empty
    // then. A cost above the price gives a negative figure.
    if (!sale.isZero()) {
        const Money pct = (profit * Money::fromInt(100) / sale).rounded(0);
        margin = (pct.isZero() ? QString() : pct.toString(0)) + QLatin1Char('%');
    }
    TxtMargin->setText(margin);
    CmbTj->setFocus();
}

void FrmSetTjMedi::CmdAdd_Click()
{
    const QString mark = CmbTj->currentText().trimmed();
    if (mark != QStringLiteral("是") && mark != QStringLiteral("否")) {
        Msg::box(QStringLiteral("特价药品不能为空！"), Msg::OK, Msg::Information, kHint);
        CmbTj->setFocus();
        return;
    }
    if (!TestHeadOfficeWrite())
        return;
    // 0 from the procedure means success, so the start value 1 counts as failure: if execute()
    // throws an error with an empty text, the run still ends in the failure message.
    int changed = 1;
    QString failure;
    QStringList dbErrors;
    try {
        Transaction t(DataEnv::instance().Conn());
        changed = DataEnv::instance().execute(QStringLiteral("SetMediCustomID"), {TxtMediId->text().trimmed(), mark});
        t.commit();
    } catch (const DbError &e) {
        failure = e.text();
        dbErrors = e.dbErrors();
    }
    if (!failure.isEmpty()) {
        WriteErrLog(QStringLiteral("FrmSetTjMedi"), QStringLiteral("CmdAdd_Click"), failure, &dbErrors);
        Msg::error(failure);
        return;
    }
    Msg::box(changed == 0 ? QStringLiteral("特价药品设置成功！") : QStringLiteral("特价药品设置失败！"), Msg::OK,
             Msg::Information, kHint);
    TxtMediId->setFocus();
}

bool FrmSetTjMedi::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (o == TxtMediId)
                TxtMediId_Enter();
            else if (o == CmbTj)
                CmdAdd_Click();
            // Enter is used up here, whatever the lookup or the save did, so it does not travel on
            // to the dialog.
            return true;
        }
    } else if (e->type() == QEvent::FocusIn && o == TxtMediId) {
        // The selection waits for the next turn of the event loop, since the mouse click that
        // brought the focus would otherwise clear it again. With TxtMediId as context the call is
        // dropped if the box is gone.
        QTimer::singleShot(0, TxtMediId, [this] { SelAllText(TxtMediId); });
    }
    return QDialog::eventFilter(o, e);
}
