/*
 * Runs the shortage query for the configured number of days, shows the result in a grid and passes
 * the same rows to the requisition window or to a printed report. The constructor ends with the
 * query, so the dialog is filled before it is first shown. OK and print both work from m_rs, not
 * from the grid cells.
 */
#include "FrmQhBrow.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "FrmQhOrder.h"
#include "Globals.h"
#include "MessageService.h"
#include "RequisitionServer.h"
#include "RptRender.h"
#include "ShortageGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FrmQhBrow::FrmQhBrow(FrmQhOrder *target, QWidget *parent) : QDialog(parent ? parent : target), m_target(target)
{
    setObjectName(QStringLiteral("FrmQhBrow"));
    setWindowTitle(QStringLiteral("缺货浏览"));
    resize(900, 560);
    lblShopName = new QLabel(this);
    lblShopName->setObjectName(QStringLiteral("lblShopName"));
    LblBt = new QLabel(this);
    LblBt->setObjectName(QStringLiteral("LblBt"));
    grdDetail = new FlexGrid(this);
    grdDetail->setObjectName(QStringLiteral("grdDetail"));
    CmdOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    cmdPrint = new QPushButton(QStringLiteral("打印(&P)"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdExit = new QPushButton(QStringLiteral("退出(&E)"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    // Qt makes push buttons in a dialog auto-default, so without this Enter could press one of
    // them.
    for (QPushButton *b : {CmdOk, cmdPrint, cmdExit})
        b->setAutoDefault(false);

    auto *top = new QVBoxLayout(this);
    top->addWidget(lblShopName, 0, Qt::AlignHCenter);
    top->addWidget(LblBt);
    top->addWidget(grdDetail, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOk);
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdExit);
    buttons->addStretch();
    top->addLayout(buttons);

    connect(CmdOk, &QPushButton::clicked, this, [this] { CmdOk_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);

    SetFormIcon(this);
    SetTitleLabel(QStringLiteral("缺货药品浏览管理"), lblShopName, true);
    // This comes last because it writes to LblBt and the grid, which must exist by then.
    Query();
}

void FrmQhBrow::Query()
{
    // Emptied first, so a bad setting or a failed query leaves no rows of an earlier run for OK or
    // print to use.
    m_rs = RowSet();
    SetGridStyle(grdDetail);
    // The days must be a whole number of at least 1: the averages divide by it.
    bool whole = false;
    // "7" passes; "7.5", letters or an empty setting leave `whole` false.
    const int days = gSysPara.QhDays.trimmed().toInt(&whole);
    if (!whole || days < 1) {
        LblBt->setText(QStringLiteral("请货天数设置不正确（%1），请在系统参数中设为不小于1的整数！").arg(gSysPara.QhDays.trimmed()));
        FillShortageGrid(grdDetail, m_rs);
        return;
    }
    LblBt->setText(QStringLiteral("显示近%1天销售的请货计划").arg(days));
    const QDate today = QDate::currentDate();
    try {
        // With 7 days on 10 May the bounds are 3 May 23:59:59 and 10 May 23:59:59.
        m_rs = RequisitionServer::shortageList(DataEnv::instance().Conn(), days, QDateTime(today.addDays(-days), QTime(23, 59, 59)),
                                               QDateTime(today, QTime(23, 59, 59)));
    } catch (const DbError &e) {
        Msg::error(e.text());
    }
    FillShortageGrid(grdDetail, m_rs);
}

void FrmQhBrow::CmdOk_Click()
{
    // An empty list is refused by the target, and the dialog then stays open.
    if (!m_target || !m_target->takeOverShortages(m_rs))
        return;
    accept();
}

void FrmQhBrow::cmdPrint_Click()
{
    try {
        Rpt::preview(ShortageReport(QStringLiteral("RptQhDjReport"), QStringLiteral("缺货药品管理报表"),
                                    QStringLiteral("缺货药品管理报表"), windowTitle(), m_rs),
                     true, this);
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        Msg::error(db ? db->text() : QString::fromLocal8Bit(e.what()));
    }
}
