/*
 * Lists the shortage plan for a date range and an optional drug filter, then prints it or hands it
 * to the open order window. query is the one place that sets m_rs, and the grid, the print-out and
 * CmdOk_Click all work from it, so they act on the list last read and not on dates changed since.
 * The constructor ends with a first query, once the dates and the grid exist.
 */
#include "FrmBrowQhDh.h"
#include "BillWindow.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "MessageService.h"
#include "Money.h"
#include "RequisitionServer.h"
#include "RptRender.h"
#include "ShortageGrid.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "OrderPlanTarget.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FrmBrowQhDh::FrmBrowQhDh(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmBrowQhDh"));
    setWindowTitle(QStringLiteral("浏览缺货计划"));
    resize(960, 580);
    lblShopName = new QLabel(this);
    lblShopName->setObjectName(QStringLiteral("lblShopName"));
    DtpFrom = new QDateEdit(this);
    DtpFrom->setObjectName(QStringLiteral("DtpFrom"));
    DtpTo = new QDateEdit(this);
    DtpTo->setObjectName(QStringLiteral("DtpTo"));
    for (QDateEdit *d : {DtpFrom, DtpTo}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        // Both ends start at today, so the first list covers this one day.
        d->setDate(QDate::currentDate());
    }
    TxtMedi = new QLineEdit(this);
    TxtMedi->setObjectName(QStringLiteral("TxtMedi"));
    Command1 = new QPushButton(QStringLiteral("刷新(&S)"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    grdDetail = new FlexGrid(this);
    grdDetail->setObjectName(QStringLiteral("grdDetail"));
    CmdOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    cmdPrint = new QPushButton(QStringLiteral("打印(&P)"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdExit = new QPushButton(QStringLiteral("退出(&E)"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    // Keeps Enter in the drug box to its returnPressed refresh; an auto-default button could be
    // clicked by the same key.
    for (QPushButton *b : {Command1, CmdOk, cmdPrint, cmdExit})
        b->setAutoDefault(false);

    auto *top = new QVBoxLayout(this);
    top->addWidget(lblShopName, 0, Qt::AlignHCenter);
    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("指定从"), this));
    filter->addWidget(DtpFrom);
    filter->addWidget(new QLabel(QStringLiteral("到"), this));
    filter->addWidget(DtpTo);
    filter->addWidget(new QLabel(QStringLiteral("的请货汇总"), this));
    filter->addSpacing(20);
    filter->addWidget(new QLabel(QStringLiteral("指定药品："), this));
    filter->addWidget(TxtMedi);
    filter->addWidget(Command1);
    filter->addStretch();
    top->addLayout(filter);
    top->addWidget(grdDetail, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOk);
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdExit);
    buttons->addStretch();
    top->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(TxtMedi, &QLineEdit::returnPressed, this, [this] { Command1_Click(); });
    connect(CmdOk, &QPushButton::clicked, this, [this] { CmdOk_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);

    SetFormIcon(this);
    SetTitleLabel(QStringLiteral("缺货药品浏览管理"), lblShopName, true);
    query(QString());
}

// On a database error m_rs is emptied and the grid is filled from it, so the old list goes from
// the screen and CmdOk_Click finds nothing to hand over. Exceptions other than DbError pass
// through to the caller.
void FrmBrowQhDh::query(const QString &filter)
{
    try {
        m_rs = RequisitionServer::planList(DataEnv::instance().Conn(), DtpFrom->date(), DtpTo->date(), filter);
    } catch (const DbError &e) {
        m_rs = RowSet();
        Msg::error(e.text());
    }
    FillShortageGrid(grdDetail, m_rs);
}

// The box is cleared after each query, so a filter serves once: pressing refresh again without
// typing passes an empty filter.
void FrmBrowQhDh::Command1_Click()
{
    query(TxtMedi->text().trimmed());
    TxtMedi->clear();
}

// Hands over every row of the list, not a selection. With an empty list or no order window it does
// nothing, and the dialog stays open.
void FrmBrowQhDh::CmdOk_Click()
{
    if (m_rs.isEmpty())
        return;
    // Null when no window is found under this name, or when the one found does not implement
    // OrderPlanTarget.
    auto *order = dynamic_cast<OrderPlanTarget *>(WindowRegistry::find(QStringLiteral("frmOrder")));
    if (!order)
        return;
    auto text = [&](int r, const char *field) { return m_rs.text(r, QString::fromUtf8(field)).trimmed(); };
    // Keeps a missing figure apart from a zero one. A null 订货单价 or 订货金额 leaves the line's price or
    // amount unset, while a null 订货数量 or 库存数量 falls back to Money().
    auto money = [&](int r, const char *field) -> std::optional<Money> {
        const QVariant v = m_rs.value(r, QString::fromUtf8(field));
        if (v.isNull())
            return std::nullopt;
        return v.value<Money>();
    };
    std::vector<OrderPlanLine> lines;
    for (int r = 0; r < m_rs.count(); ++r) {
        OrderPlanLine l;
        l.mediId = text(r, "药品编码");
        l.help2 = text(r, "店内码");
        l.name = text(r, "药品名称");
        l.unit = text(r, "单位");
        l.spec = text(r, "规格");
        l.className = text(r, "药品类别");
        l.factory = text(r, "生产厂家");
        l.price = money(r, "订货单价");
        l.quantity = money(r, "订货数量").value_or(Money());
        l.amount = money(r, "订货金额");
        l.stock = money(r, "库存数量").value_or(Money());
        lines.push_back(l);
    }
    // The order window takes the lines while this dialog is still open; only then does it close as
    // accepted.
    order->takePlanLines(lines);
    accept();
}

// Prints m_rs as last read, with the window's title passed along. Unlike CmdOk_Click it does not
// stop at an empty list.
void FrmBrowQhDh::cmdPrint_Click()
{
    try {
        Rpt::preview(ShortageReport(QStringLiteral("RptQhDhReport"), QStringLiteral("缺货药品订货报表"),
                                    QStringLiteral("缺货药品管理报表"), windowTitle(), m_rs),
                     true, this);
    } catch (const std::exception &e) {
        // A DbError carries its own text. The message of any other exception is read in the
        // system's local encoding.
        const auto *db = dynamic_cast<const DbError *>(&e);
        Msg::error(db ? db->text() : QString::fromLocal8Bit(e.what()));
    }
}
