/*
 * Edits the upper and lower stock warning limits of one drug in a form that is reused drug after
 * drug. Enter in the code box looks the drug up and fills the descriptive boxes, its unit and the
 * present limits; Enter then leads from the upper limit to the lower one and on to the store. The
 * store reads everything back from the boxes, so it checks the numbers, the drug and unit pair and
 * the order of the limits before it writes. A successful store empties the form for the next drug,
 * while a failed one leaves the entries in place.
 */
#include "FrmStockLimitM.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Money.h"
#include "clsEditGrid.h"
#include "modFunction.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString Hint = QStringLiteral("提示");

// Money values are formatted with three decimals, the same precision CmdOk_Click writes; a value
// of another type falls through to its trimmed text.
QString limitText(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString(3);
    return v.toString().trimmed();
}
}

FrmStockLimitM::FrmStockLimitM(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmStockLimitM"));
    setWindowTitle(QStringLiteral("修改库存警戒线"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    lblShopName = new QLabel(this);
    lblShopName->setObjectName(QStringLiteral("lblShopName"));
    lblShopName->setAlignment(Qt::AlignCenter);
    const auto box = [this](const char *name, bool readOnly) {
        auto *t = new QLineEdit(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setReadOnly(readOnly);
        return t;
    };
    TxtMediId = box("TxtMediId", false);
    TxtMediName = box("TxtMediName", false);
    TxtDnm = box("TxtDnm", true);
    TxtSpec = box("TxtSpec", true);
    TxtUnit = box("TxtUnit", true);
    TxtFac = box("TxtFac", true);
    TxtZg = box("TxtZg", false);
    TxtZd = box("TxtZd", false);
    CmdOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    // A push button in a QDialog is an auto-default button unless told otherwise and would react
    // to Enter pressed in a line edit. With that switched off, Enter is left to eventFilter.
    CmdOk->setAutoDefault(false);
    CmdExit = new QPushButton(QStringLiteral("退出(&E)"), this);
    CmdExit->setObjectName(QStringLiteral("CmdExit"));
    CmdExit->setAutoDefault(false);

    auto *grid = new QGridLayout;
    const auto row = [grid, this](int r, int c, const char *label, QLineEdit *edit) {
        // Each field takes two grid columns, the label at c * 2 and the box beside it: c = 1 puts
        // the label in column 2 and the box in column 3.
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), r, c * 2);
        grid->addWidget(edit, r, c * 2 + 1);
    };
    row(0, 0, "药品编号:", TxtMediId);
    row(0, 1, "店内码:", TxtDnm);
    row(1, 0, "药品名称:", TxtMediName);
    row(1, 1, "规格:", TxtSpec);
    row(2, 0, "单位:", TxtUnit);
    row(2, 1, "生产厂家:", TxtFac);
    row(3, 0, "最高限额:", TxtZg);
    row(3, 1, "最低限额:", TxtZd);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdOk);
    buttons->addWidget(CmdExit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblShopName);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(CmdOk, &QPushButton::clicked, this, &FrmStockLimitM::CmdOk_Click);
    connect(CmdExit, &QPushButton::clicked, this, &QDialog::close);
    // The last branch of eventFilter relies on just these three boxes being watched: a further box
    // added here would store the form on Enter.
    for (QLineEdit *t : {TxtMediId, TxtZg, TxtZd})
        t->installEventFilter(this);

    SetFormIcon(this);
    CenterForm(this);
    SetTitleLabel(QStringLiteral("修改库存警戒线"), lblShopName, false);
    QFont f(QStringLiteral("楷体_GB2312"));
    f.setPointSize(lblShopName->font().pointSize() + 6);
    lblShopName->setFont(f);
    lblShopName->setStyleSheet(QStringLiteral("color: blue;"));
}

bool FrmStockLimitM::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && event->type() == QEvent::FocusIn) {
        // The selection waits for the event loop, because the rest of the focus or mouse handling
        // could place the cursor and undo it. With edit as the context the call is dropped if the
        // box is gone by then.
        QTimer::singleShot(0, edit, [edit] { SelAllText(edit); });
    } else if (edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (edit == TxtMediId)
                TxtMediId_Enter();
            else if (edit == TxtZg)
                TxtZd->setFocus();
            else
                CmdOk_Click();
            // Consumed, so that the dialog does not handle the same Enter again.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FrmStockLimitM::TxtMediId_Enter()
{
    QString text = TxtMediId->text().trimmed();
    if (text.isEmpty())
        return;
    try {
        RowSet rs;
        if (!SearchMedi(text, rs, QString(), 3) || rs.isEmpty())
            return;
        const QString medi = rs.text(0, QStringLiteral("MediID")).trimmed();
        TxtMediId->setText(medi);
        TxtDnm->setText(rs.text(0, QStringLiteral("helpword2")).trimmed());
        TxtMediName->setText(rs.text(0, QStringLiteral("MediName")).trimmed());
        TxtSpec->setText(rs.text(0, QStringLiteral("Spec")).trimmed());
        TxtFac->setText(rs.text(0, QStringLiteral("Factory")).trimmed());
        // Asked without a unit: the unit box is filled from the returned row, and CmdOk_Click
        // later queries with that unit as well.
        const RowSet limits = DataEnv::instance().open(QStringLiteral("SelStockLimit"), {medi, QString()});
        if (!limits.isEmpty()) {
            TxtUnit->setText(limits.text(0, QStringLiteral("单位")).trimmed());
            TxtZg->setText(limitText(limits.value(0, QStringLiteral("最高警戒线"))));
            TxtZd->setText(limitText(limits.value(0, QStringLiteral("最低警戒线"))));
        }
        TxtZg->setFocus();
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, Hint);
    }
}

void FrmStockLimitM::CmdOk_Click()
{
    // The limits: numbers, required, and never below zero.
    struct Limit {
        QLineEdit *box;
        QString caption;
        Money value;
    } limits[] = {{TxtZg, QStringLiteral("最高警戒线"), {}}, {TxtZd, QStringLiteral("最低警戒线"), {}}};
    // The loop stops at the first entry that fails, with the focus on it. The parsed values stay
    // in limits, where index 0 is the upper limit and index 1 the lower one.
    for (Limit &l : limits) {
        QString text = l.box->text();
        if (!TestFieldValue(text, l.caption, 3, 0, true, false)) {
            l.box->setFocus();
            return;
        }
        l.value = leadingMoney(text);
        if (l.value < Money()) {
            Msg::box(QStringLiteral("‘") + l.caption + QStringLiteral("’不能为负数"), Msg::OK, Msg::Exclamation, Hint);
            l.box->setFocus();
            return;
        }
    }
    const QString medi = TxtMediId->text().trimmed();
    const QString unit = TxtUnit->text().trimmed();
    try {
        // The code box stays editable after a lookup, so the code and the unit may no longer
        // belong together; the pair is queried again here. Empty texts are refused before any
        // query is made.
        if (medi.isEmpty() || unit.isEmpty()
            || DataEnv::instance().open(QStringLiteral("SelStockLimit"), {medi, unit}).isEmpty()) {
            Msg::box(QStringLiteral("药品信息不正确，请重新选择！"), Msg::OK, Msg::Information, Hint);
            TxtMediId->setFocus();
            return;
        }
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("VbrowStockLimit"), QStringLiteral("Test"), e.text(), &e.dbErrors());
        Msg::box(e.text(), Msg::OK, Msg::Information, Hint);
        return;
    }
    const Money hi = limits[0].value, low = limits[1].value;
    // An upper limit of zero is exempt from the comparison: 0 with 5 is accepted, 3 with 5 is
    // refused, and 5 with 5 passes because only a smaller value fails.
    if (!hi.isZero() && hi < low) {
        Msg::box(QStringLiteral("最高警戒线不能小于最低警戒线！"), Msg::OK, Msg::Information, Hint);
        TxtZg->setFocus();
        return;
    }
    // Disabled while the command runs; the failure path and the normal path must each switch it on
    // again.
    CmdOk->setEnabled(false);
    try {
        DataEnv::instance().execute(QStringLiteral("UpdateStockLimit"),
                                    {medi, GetItemCode(unit), hi.toString(3), low.toString(3), gCurUser.UserID});
    } catch (const DbError &e) {
        CmdOk->setEnabled(true);
        WriteErrLog(QStringLiteral("frmeditstocklimit"), QStringLiteral("update"), e.text(), &e.dbErrors());
        Msg::box(QStringLiteral("更新不成功！"), Msg::OK, Msg::Information, Hint);
        return;
    }
    CmdOk->setEnabled(true);
    for (QLineEdit *t : {TxtMediId, TxtMediName, TxtZg, TxtZd, TxtDnm, TxtSpec, TxtUnit, TxtFac})
        t->clear();
    TxtMediId->setFocus();
}
