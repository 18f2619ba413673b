/*
 * Settles the signed-in cashier's own takings through SettleFrame, passing userId() to the sale
 * and settlement queries. Opening the window reads the period and fills both lists. A click on
 * CmdJs reads the period afresh, then either offers the settlement already made that day or asks
 * for confirmation and saves a new one.
 */
#include "FrmSkyjs.h"

#include "DataEnv.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using RetailSettle::Kind;

FrmSkyjs::FrmSkyjs(QWidget *parent)
    : SettleFrame(Kind::User, parent)
{
    setObjectName(QStringLiteral("FrmSkyjs"));
    setWindowTitle(QStringLiteral("收款员日结算"));
    connect(CmdJs, &QPushButton::clicked, this, [this] { CmdJs_Click(); });
    InitUserJs();
    startUp(QStringLiteral("收款员日结算报表"), QStringLiteral("进入收款员管理系统！！"));
}

// A failed period read is reported and the lists are still requested. m_loading is raised around
// the index change so that handlers checking it don't refresh before the two explicit calls.
void FrmSkyjs::InitUserJs()
{
    setupItemGrid();
    try {
        readPeriod();
    } catch (const std::exception &e) {
        queryError(e);
    }
    LblJsr->setText(userId() + QStringLiteral("-") + gCurUser.UserName);
    m_loading = true;
    CmbJsType->setCurrentIndex(1);
    m_loading = false;
    ShowUserJsByStock();
    ShowUserJsSales(QString(), QString());
}

void FrmSkyjs::ShowUserJsItems()
{
    showItems();
}

void FrmSkyjs::ShowUserJsByStock()
{
    showByStock();
}

void FrmSkyjs::ShowUserJsSales(const QString &rowText, const QString &search)
{
    try {
        fillDetail(RetailSettle::saleLines(DataEnv::instance().Conn(), userId(), periodFrom(), periodTo(), rowText, search,
                                           LblJsDh->text().trimmed()),
                   false);
    } catch (const std::exception &e) {
        queryError(e);
    }
}

void FrmSkyjs::showSales(const QString &rowText, const QString &search)
{
    ShowUserJsSales(rowText, search);
}

// CmdJs is left alone here, unlike in the day window, because CmdJs_Click itself looks for an
// existing settlement on every click.
void FrmSkyjs::SetUserJsState(int state)
{
    if (state == 3)
        CmdPrint->setEnabled(true);
}

void FrmSkyjs::setState(int state)
{
    SetUserJsState(state);
}

bool FrmSkyjs::SaveUserJsAndNotify()
{
    return saveAndNotify();
}

void FrmSkyjs::CmdJs_Click()
{
    try {
        // The period ends at the moment of the click.
        readPeriod();
        // Settled today: a settlement the server dated today, as its
        // once-a-day guard counts, even one whose period ended before midnight.
        if (RetailSettle::onDate(DataEnv::instance().Conn(), Kind::User, periodTo().date(), userId())) {
            if (Msg::box(QStringLiteral("您今日已经结帐，是否查看结算信息？"), Msg::YesNo, Msg::Information,
                         QStringLiteral("提示"))
                != Msg::AnsYes)
                return;
            // The check above serves only as a yes or no; the record shown comes from this second
            // lookup, which may find nothing and is tested on its own.
            const auto s = RetailSettle::latest(DataEnv::instance().Conn(), Kind::User, userId());
            if (!s)
                return;
            showSettlement(*s, false);
            CmdPrint->setEnabled(true);
            LblJsr->setText(userId() + QStringLiteral("-") + gCurUser.UserName);
            // The item grid is set up again and refilled for the period of the settlement just
            // shown. The return below keeps this branch from ever reaching the save.
            setupItemGrid();
            m_loading = true;
            CmbJsType->setCurrentIndex(1);
            m_loading = false;
            ShowUserJsByStock();
            return;
        }
        if (Msg::box(QStringLiteral("收款员每天只能做一次结算，您确定结算吗？"), Msg::YesNo, Msg::Information,
                     QStringLiteral("结算提示"))
            == Msg::AnsYes)
            SaveUserJsAndNotify();
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("FrmSkyjs"), QStringLiteral("cmdSave_Click"), QString::fromUtf8(e.what()));
        queryError(e);
    }
}
