/*
 * Runs the store's day settlement on top of SettleFrame, using its period, bill label, item grid
 * and saving. The constructor adds the view selector and the stock change print, then InitDayJs
 * reads the period, shows a close already dated that day and fills both lists. Changing the view,
 * or choosing a date through dateChosen and loadDay, refills the detail list by way of
 * ShowDayJsSales. The queries take the period from the base and in part the bill number from
 * LblJsDh, so a period must be read or a settlement loaded before they run.
 */
#include "FrmDayReport.h"

#include "DataEnv.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "FrmRptFormatStyle.h"
#include "Globals.h"
#include "MessageService.h"
#include "PrintLayout.h"
#include "RptRender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using RetailSettle::Kind;

namespace {
// Gives the printed text of a query value. Money is tested first because QVariant::toString yields
// an empty string for a custom type without a registered converter; a null value becomes an empty
// cell.
QString cellText(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toPlainString();
    return v.isNull() ? QString() : v.toString().trimmed();
}
}

FrmDayReport::FrmDayReport(QWidget *parent)
    : SettleFrame(Kind::Day, parent)
{
    setObjectName(QStringLiteral("FrmDayReport"));
    setWindowTitle(QStringLiteral("日结算报表"));
    m_dataGridShare = 4;
    m_nameWidth = 1000;
    m_moneyWidth = 1000;
    Label5 = new QLabel(QStringLiteral("显示类型："), FraInfo);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(twipsToPixelsX(7680), twipsToPixelsY(1140), twipsToPixelsX(960), twipsToPixelsY(255));
    CmbBrow = new QComboBox(FraInfo);
    CmbBrow->setObjectName(QStringLiteral("CmbBrow"));
    CmbBrow->addItems({QStringLiteral("按零售明细查看"), QStringLiteral("按零售汇总查看")});
    CmbBrow->setGeometry(twipsToPixelsX(8670), twipsToPixelsY(1080), twipsToPixelsX(1875), twipsToPixelsY(300));
    CmdKcPrint = new QPushButton(QStringLiteral("变动打印(&D)"), FraInfo);
    CmdKcPrint->setObjectName(QStringLiteral("CmdKcPrint"));
    CmdKcPrint->setGeometry(twipsToPixelsX(9780), twipsToPixelsY(690), twipsToPixelsX(1365), twipsToPixelsY(315));
    ChkReport = new QCheckBox(QStringLiteral("变动打印库存显示空"), FraInfo);
    ChkReport->setObjectName(QStringLiteral("ChkReport"));
    ChkReport->setGeometry(twipsToPixelsX(10740), twipsToPixelsY(1140), twipsToPixelsX(2000), twipsToPixelsY(255));

    connect(CmdJs, &QPushButton::clicked, this, [this] { CmdJs_Click(); });
    connect(CmdKcPrint, &QPushButton::clicked, this, [this] { CmdKcPrint_Click(); });
    // Connected after addItems on purpose of order: filling an empty combo box moves its index
    // from -1 to 0 and emits this signal, which here would query before InitDayJs has read the
    // period. The search text is passed on only while byLocation() holds.
    connect(CmbBrow, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            ShowDayJsSales(currentRowText(), byLocation() ? TxtMediSearch->text() : QString());
    });
    InitDayJs();
    startUp(QStringLiteral("日结算报表"), QStringLiteral("进入日结算管理系统！！"));
}

void FrmDayReport::InitDayJs()
{
    setupItemGrid();
    LblJsr->setText(userId() + QStringLiteral("-") + gCurUser.UserName);
    // readPeriod must come first, since the lookup for an existing close uses the date of
    // periodTo(). A failure in either is reported and the method still goes on to fill the lists.
    try {
        readPeriod();
        // Today's close exists: show it and offer no second one. "Today" is
        // the date the server gave the close, as its once-a-day guard has it:
        // a close saved after midnight may have ended the day before.
        if (const auto s = RetailSettle::onDate(DataEnv::instance().Conn(), Kind::Day, periodTo().date())) {
            showSettlement(*s, false);
            CmdJs->setEnabled(false);
            CmdPrint->setEnabled(true);
            CmdKcPrint->setEnabled(true);
        }
    } catch (const std::exception &e) {
        queryError(e);
    }
    // Setting an index emits a change signal. The flag keeps the CmbBrow handler from querying in
    // between, so the lists are filled once, by the two calls after it is lowered.
    m_loading = true;
    CmbJsType->setCurrentIndex(1);
    CmbBrow->setCurrentIndex(0);
    m_loading = false;
    ShowDayJsByStock();
    ShowDayJsSales(currentRowText(), TxtMediSearch->text());
}

void FrmDayReport::ShowDayJsItems()
{
    showItems();
}

void FrmDayReport::ShowDayJsByStock()
{
    showByStock();
}

// Fills the detail list for the chosen view: index 1 asks for the stock summary, which needs the
// date in dtpJsTime, and any other index asks for single sale lines, which need the bill number in
// LblJsDh. A query that throws skips fillDetail, so the list isn't refilled.
void FrmDayReport::ShowDayJsSales(const QString &rowText, const QString &search)
{
    try {
        Connection &c = DataEnv::instance().Conn();
        const RowSet rs = CmbBrow->currentIndex() == 1
                              ? RetailSettle::stockSummary(c, dtpJsTime->date(), periodFrom(), periodTo(), rowText, search)
                              : RetailSettle::saleLines(c, QString(), periodFrom(), periodTo(), rowText, search,
                                                        LblJsDh->text().trimmed());
        fillDetail(rs, true);
    } catch (const std::exception &e) {
        queryError(e);
    }
}

void FrmDayReport::showSales(const QString &rowText, const QString &search)
{
    ShowDayJsSales(rowText, search);
}

// Acts on state 3 alone and sets the same three buttons as InitDayJs does for an existing close;
// other values leave them as they are.
void FrmDayReport::SetDayJsState(int state)
{
    if (state == 3) {
        CmdJs->setEnabled(false);
        CmdPrint->setEnabled(true);
        CmdKcPrint->setEnabled(true);
    }
}

void FrmDayReport::setState(int state)
{
    SetDayJsState(state);
}

bool FrmDayReport::SaveDayJsAndNotify()
{
    return saveAndNotify();
}

// Anything but a yes leaves before the save. Exceptions are logged and shown here because they
// must not escape into Qt's signal delivery.
void FrmDayReport::CmdJs_Click()
{
    try {
        if (Msg::box(QStringLiteral("每天只能做一次日结算。做日结算时，请停止其他操作工作。您确定当日结算吗？"), Msg::YesNo,
                     Msg::Information, QStringLiteral("结算提示"))
            != Msg::AnsYes)
            return;
        SaveDayJsAndNotify();
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("FrmDayReport"), QStringLiteral("cmdSave_Click"), QString::fromUtf8(e.what()));
        queryError(e);
    }
}

// Shows the close of a chosen date. When loadByDate() returns false the buttons and lists stay
// untouched; otherwise settling is switched off and the view goes to the summary, index 1, where a
// fresh window starts at index 0.
void FrmDayReport::loadDay()
{
    if (!loadByDate())
        return;
    CmdJs->setEnabled(false);
    m_loading = true;
    CmbJsType->setCurrentIndex(1);
    CmbBrow->setCurrentIndex(1);
    m_loading = false;
    ShowDayJsByStock();
    ShowDayJsSales(currentRowText(), TxtMediSearch->text());
}

void FrmDayReport::CmdKcPrint_Click()
{
    // The set lives outside the first try block so the second can use it. A failed query returns
    // at once, and no report is built from an empty set.
    RowSet rs;
    try {
        rs = RetailSettle::stockChanges(DataEnv::instance().Conn(), periodFrom(), periodTo(), ChkReport->isChecked(),
                                        currentRowText(), LblJsDh->text().trimmed());
    } catch (const std::exception &e) {
        queryError(e);
        return;
    }
    try {
        // The report takes text cells in the column order of the query, so each row is rebuilt by
        // position. In the two named price columns 12.5 prints as 12.50.
        QVector<QVector<QVariant>> rows;
        for (int r = 0; r < rs.count(); ++r) {
            QVector<QVariant> row;
            for (int k = 0; k < int(rs.columns().size()); ++k) {
                const QVariant v = rs.value(r, k);
                // Money prints with two places in the money column, exact elsewhere.
                if (v.metaType() == QMetaType::fromType<Money>()
                    && (rs.columns().at(k) == QStringLiteral("销售金额") || rs.columns().at(k) == QStringLiteral("销售价")))
                    row << v.value<Money>().toString(2);
                else
                    row << cellText(v);
            }
            rows << row;
        }
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptDayStockJs"));
        Rpt::Control &title = r.control(QStringLiteral("ShopName"));
        int goPaper = 0, rowHeight = 0;
        // Has to run before the title is measured: the placing below depends on the width returned
        // here and on the font size the title has after styling.
        const int width = ApplyRptStyle(QStringLiteral("日结算变动报表"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section2")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("lblrptfoot")), nullptr,
                                        &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
        r.data = Rpt::DataSource(rs.columns(), rows);
        r.tag = windowTitle();
        title.caption = gSysPara.ShopName + QStringLiteral("日结算库存变动报表");
        const int titleWidth = int(RptTitleWidth(title.caption, title.font.size));
        title.width = titleWidth;
        // Centres the title and keeps it from starting left of the page: width 9000 and title 3000
        // give 3000, while width 3000 and title 4000 would give -500 and end at 0.
        title.left = std::max(0, (width - titleWidth) / 2);
        r.control(QStringLiteral("lblCondition")).caption = QStringLiteral("结算时间：从") + LblJstimeFrom->text().trimmed()
                                                            + QStringLiteral(" 到") + LblJstime->text().trimmed();
        r.windowMaximised = true;
        emitReport(r, false, this);
    } catch (const std::exception &e) {
        queryError(e);
    }
}

void FrmDayReport::keyPressEvent(QKeyEvent *event)
{
    // The stock change print is the window's cancel button.
    if (event->key() == Qt::Key_Escape) {
        // click() does nothing on a disabled button, so Escape then has no effect, yet the key is
        // still consumed and doesn't reach SettleFrame.
        CmdKcPrint->click();
        return;
    }
    SettleFrame::keyPressEvent(event);
}
