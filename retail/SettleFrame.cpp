/*
 * Holds the common part of the day settlement and the cashier's settlement windows: header fields,
 * item grid, sale-line grid, saving, loading by date and printing. The labels are the working
 * state: the period is written as text to LblJstimeFrom and LblJstime and parsed back for the
 * queries, and an empty LblJsDh means the settlement is not stored yet. So the period must be in
 * the labels before a live list is shown or a settlement is saved. The settlement type switches
 * between items and stock rooms; a click in the stock-room list or a search text refills the sale
 * lines.
 */
#include "SettleFrame.h"

#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "FrmRptFormatStyle.h"
#include "GridFit.h"
#include "Globals.h"
#include "MessageService.h"
#include "PosTicketCore.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "modCorvalis.h"
#include "modFunction.h"
#include "mod76PosPrint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

using RetailSettle::Kind;

namespace {
// One hook for all settlement windows: setting it in one affects the reports of the others.
SettleFrame::ReportOutput g_output;

// Used for writing and for parsing; the two must agree, or the periods read back from the labels
// become invalid.
const QString BoundFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Takes twips and sets pixels. A width below 0 means the widget's size hint, turned into twips so
// that the last line can convert all four values alike, or 1200 when there is no hint; a height
// below 0 means 300. The text must be set before the call, as the hint is measured once.
void place(QWidget *w, int left, int top, int width = -1, int height = -1)
{
    if (width < 0)
        width = w->sizeHint().width() > 0 ? pixelsToTwipsX(w->sizeHint().width()) : 1200;
    if (height < 0)
        height = 300;
    w->setGeometry(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
}

QLabel *label(QWidget *parent, const QString &name, const QString &text, int left, int top, int width = -1)
{
    // The parent deletes the label. A label that starts without text needs an explicit width,
    // because nothing here resizes it when the text is set later.
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    place(l, left, top, width, 255);
    return l;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text, int left, int top)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    place(b, left, top, 1365, 315);
    return b;
}

// Money values as the report prints them; other values as their text.
RowSet printable(const RowSet &rs)
{
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row;
        for (const QVariant &v : rs.row(r)) {
            // Tested by type ahead of the general case: toString() on a custom type without a
            // registered converter gives an empty text. 12.5 becomes 12.50.
            if (v.metaType() == QMetaType::fromType<Money>())
                row << v.value<Money>().toString(2);
            else if (v.isNull())
                row << QString();
            else
                row << v.toString().trimmed();
        }
        rows << row;
    }
    return RowSet(rs.columns(), rows);
}
}

SettleFrame::SettleFrame(Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    const bool day = kind == Kind::Day;
    lblShopName = new QLabel(this);
    lblShopName->setObjectName(QStringLiteral("lblShopName"));
    lblShopName->setAlignment(Qt::AlignCenter);
    place(lblShopName, 0, 60, 9000, 450);
    FraInfo = new QFrame(this);
    FraInfo->setObjectName(QStringLiteral("FraInfo"));
    FraInfo->setFrameShape(QFrame::StyledPanel);
    place(FraInfo, 0, 560, day ? 12800 : 12000, 1560);

    const int numLeft = day ? 5670 : 5070;
    const int numWidth = day ? 1875 : 2145;
    const int startWidth = day ? 2505 : 2355;
    Label1 = label(FraInfo, QStringLiteral("Label1"), QStringLiteral("上次结算时间："), 120, 270);
    LblJstimeFrom = label(FraInfo, QStringLiteral("LblJstimeFrom"), QString(), 1620, 210, startWidth);
    Label4 = label(FraInfo, QStringLiteral("Label4"), QStringLiteral("结算单号："), day ? 4680 : 4080, 300);
    LblJsDh = label(FraInfo, QStringLiteral("LblJsDh"), QString(), numLeft, 210, numWidth);
    Label8 = label(FraInfo, QStringLiteral("Label8"), QStringLiteral("本次结算时间："), 120, 720);
    LblJstime = label(FraInfo, QStringLiteral("LblJstime"), QString(), 1620, 660, startWidth);
    Label3 = label(FraInfo, QStringLiteral("Label3"), QStringLiteral("结算人："), day ? 4890 : 4290, 720);
    LblJsr = label(FraInfo, QStringLiteral("LblJsr"), QString(), numLeft, 660, numWidth);
    Label7 = label(FraInfo, QStringLiteral("Label7"), QStringLiteral("结算时间："), day ? 8070 : 7830, day ? 270 : 240);
    dtpJsTime = new QDateEdit(FraInfo);
    dtpJsTime->setObjectName(QStringLiteral("dtpJsTime"));
    dtpJsTime->setCalendarPopup(true);
    dtpJsTime->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    place(dtpJsTime, day ? 7830 : 7500, 660, day ? 1425 : 1395, 345);
    // The whole date shows, whatever the font.
    dtpJsTime->resize(std::max(dtpJsTime->width(), dtpJsTime->minimumSizeHint().width()), dtpJsTime->height());
    Label2 = label(FraInfo, QStringLiteral("Label2"), QStringLiteral("结算类型："), 150, 1140);
    CmbJsType = new QComboBox(FraInfo);
    CmbJsType->setObjectName(QStringLiteral("CmbJsType"));
    // The position counts: index 1 is the list by stock room and is tested by number in
    // byLocation() and in the change handler.
    CmbJsType->addItems({QStringLiteral("按项目结算"), QStringLiteral("按货位结算")});
    place(CmbJsType, 1620, 1080, startWidth, 300);
    Label6 = label(FraInfo, QStringLiteral("Label6"), QStringLiteral("查找药品："), day ? 4680 : 4080, 1140);
    TxtMediSearch = new QLineEdit(FraInfo);
    TxtMediSearch->setObjectName(QStringLiteral("TxtMediSearch"));
    place(TxtMediSearch, numLeft, 1080, numWidth, 300);
    CmdJs = button(FraInfo, QStringLiteral("CmdJs"), QStringLiteral("结帐(&S)"), day ? 9780 : 9120, 210);
    CmdPrint = button(FraInfo, QStringLiteral("CmdPrint"), day ? QStringLiteral("日报打印(&P)") : QStringLiteral("打印(&P)"),
                      day ? 11220 : 9120, day ? 210 : 690);
    CmdPrint->setEnabled(false);
    CmdExit = button(FraInfo, QStringLiteral("CmdExit"), QStringLiteral("退出(&E)"), day ? 11220 : 10620, 690);

    grdData = new FlexGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));
    grdDetail = new FlexGrid(this);
    grdDetail->setObjectName(QStringLiteral("grdDetail"));
    resize(twipsToPixelsX(13000), twipsToPixelsY(7500));

    // The signals are connected last, so filling the box and setting up the fields above does not
    // start a query. m_loading does the same for later changes made by code.
    connect(CmbJsType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_loading)
            return;
        if (index == 1)
            showByStock();
        else
            showItems();
    });
    // In the item list a click has no stock room to filter by, so the sale lines stay as they are.
    connect(grdData, &QAbstractItemView::clicked, this, [this](const QModelIndex &) {
        if (byLocation())
            showSales(currentRowText(), TxtMediSearch->text());
    });
    connect(TxtMediSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_loading)
            showSales(currentRowText(), text);
    });
    connect(dtpJsTime, &QDateEdit::dateChanged, this, [this] {
        if (!m_loading)
            dateChosen();
    });
    connect(CmdPrint, &QPushButton::clicked, this, [this] { printSettlement(); });
    connect(CmdExit, &QPushButton::clicked, this, [this] { close(); });
}

void SettleFrame::setReportOutput(ReportOutput output)
{
    g_output = std::move(output);
}

// Cuts the time to whole seconds: 10:15:30.750 becomes 10:15:30, and that is the bound the queries
// get after boundOf(). An invalid time gives an empty text, which boundOf() turns back into an
// invalid time.
QString SettleFrame::boundText(const QDateTime &t)
{
    return t.toString(BoundFormat);
}

QDateTime SettleFrame::boundOf(const QString &text)
{
    return QDateTime::fromString(text.trimmed(), BoundFormat);
}

QDateTime SettleFrame::periodFrom() const
{
    return boundOf(LblJstimeFrom->text());
}

QDateTime SettleFrame::periodTo() const
{
    return boundOf(LblJstime->text());
}

QString SettleFrame::userId() const
{
    return gCurUser.UserID.trimmed();
}

QString SettleFrame::moduleName() const
{
    return m_kind == Kind::Day ? QStringLiteral("FrmDayReport") : QStringLiteral("FrmSkyjs");
}

void SettleFrame::queryError(const std::exception &e)
{
    const auto *db = dynamic_cast<const DbError *>(&e);
    Msg::error(db ? db->text() : QString::fromUtf8(e.what()));
}

void SettleFrame::startUp(const QString &title, const QString &operLog)
{
    SetFormIcon(this);
    SetTitleLabel(title, lblShopName, true, this);
    // Without the flag, moving the date to today would run dateChosen() while the window is still
    // starting.
    m_loading = true;
    dtpJsTime->setDate(QDate::currentDate());
    m_loading = false;
    WriteOperLog(operLog);
}

bool SettleFrame::byLocation() const
{
    return CmbJsType->currentIndex() == 1;
}

// The text in column 1 of the current row serves as the filter for the sale lines; in the item
// list, or with only the heading row, it is empty.
QString SettleFrame::currentRowText() const
{
    if (!byLocation() || grdData->rows() < 2)
        return QString();
    return grdData->textMatrix(grdData->row(), 1).trimmed();
}

// Brings the grid back to one heading row, one blank row and five columns, whatever a stock-room
// list left behind; the hidden columns 3 and 4 later hold the item ID and its flag.
void SettleFrame::setupItemGrid()
{
    grdData->setRedraw(false);
    grdData->setRows(2);
    grdData->setCols(5);
    int one = 1;
    ClearGridRow(grdData, one);
    SetGridStyle(grdData);
    IniGridCols(grdData, {{QStringLiteral("序号"), 460, 4},
                          {QStringLiteral("项目名称"), m_nameWidth, 4},
                          {QStringLiteral("金额"), m_moneyWidth, 7},
                          {QStringLiteral("隐藏列"), 0, 1},
                          {QStringLiteral("隐藏列"), 0, 1}});
    SetRowNo(grdData);
    grdData->setRedraw(true);
}

void SettleFrame::readPeriod()
{
    // The end of the period is the database server's clock, so workstations with different clocks
    // settle by one time. Errors are not caught here: if the second query throws, the first label
    // already holds its new value.
    Connection &c = DataEnv::instance().Conn();
    LblJstimeFrom->setText(boundText(RetailSettle::periodStart(c, m_kind, userId())));
    LblJstime->setText(boundText(c.serverNow()));
}

void SettleFrame::showItems()
{
    // The rows are read before the grid is touched, so a failed query leaves the old list
    // standing.
    RowSet rs;
    try {
        Connection &c = DataEnv::instance().Conn();
        // An empty number means the settlement is not saved, so the items are worked out for the
        // user and the period in the labels; with a number the stored items are read and the
        // period plays no part.
        const QString no = LblJsDh->text().trimmed();
        rs = no.isEmpty() ? RetailSettle::liveItems(c, m_kind, userId(), periodFrom(), periodTo())
                          : RetailSettle::storedItems(c, m_kind, no);
    } catch (const std::exception &e) {
        queryError(e);
        return;
    }
    setupItemGrid();
    grdData->setRedraw(false);
    // One heading row, the items and a blank last row: 3 items give 5 rows, with the items in rows
    // 1 to 3.
    grdData->setRows(rs.count() + 2);
    const QColor blue(0, 0, 255);
    for (int i = 0; i < rs.count(); ++i) {
        const int n = i + 1;
        const QString flag = rs.text(i, QStringLiteral("flag")).trimmed();
        grdData->setTextMatrix(n, 3, rs.text(i, QStringLiteral("Xmid")).trimmed());
        grdData->setTextMatrix(n, 1, rs.text(i, QStringLiteral("Xmname")).trimmed());
        if (flag.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0) {
            // Heading rows stand out in blue, their name where the text falls.
            grdData->setCellForeColor(n, 1, blue);
        } else if (flag.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0) {
            // The amount may come as Money or in its stored form; both end as two decimals. Rows
            // with a flag other than b get no amount.
            const QVariant je = rs.value(i, QStringLiteral("je"));
            const Money amount = je.metaType() == QMetaType::fromType<Money>() ? je.value<Money>() : Money::fromStored(je);
            grdData->setTextMatrix(n, 2, amount.toString(2));
        }
        grdData->setTextMatrix(n, 4, flag);
    }
    const int last = grdData->rows() - 1;
    for (int c = 0; c < grdData->cols(); ++c)
        grdData->setTextMatrix(last, c, QString());
    SetRowNo(grdData);
    grdData->setRedraw(true);
    fitItemGrid();
}

void SettleFrame::fitItemGrid()
{
    // Widths first: placeGrids() sizes the item grid by the sum of its column widths.
    FitGridColsToText(grdData);
    placeGrids();
}

void SettleFrame::showByStock()
{
    RowSet rs;
    try {
        rs = RetailSettle::byStock(DataEnv::instance().Conn(), m_kind, userId(), periodFrom(), periodTo(),
                                   LblJsDh->text().trimmed());
    } catch (const std::exception &e) {
        queryError(e);
        return;
    }
    SetGridStyle(grdData);
    FillGridByRs(grdData, rs, 1, 1, QStringLiteral("结算"));
    grdData->setTextMatrix(0, 0, QStringLiteral("序号"));
    // The item grid's widths are the least here too, whatever an earlier
    // list widened; the remark column stays hidden.
    grdData->setColWidth(0, 460);
    grdData->setColWidth(1, m_nameWidth);
    grdData->setColWidth(2, m_moneyWidth);
    for (int c = 3; c < grdData->cols(); ++c)
        grdData->setColWidth(c, 0);
    SetRowNo(grdData);
    fitItemGrid();
}

void SettleFrame::fillDetail(const RowSet &rs, bool dayRules)
{
    FillGridByRs(grdDetail, rs);
    SetRowNo(grdDetail);
    setSaleCols(rs, dayRules);
    grdDetail->setRedraw(true);
}

void SettleFrame::setSaleCols(const RowSet &rs, bool dayRules)
{
    // Column 0 is the row number, so field i - 1 of the row set stands in grid column i.
    const int nFields = int(rs.columns().size());
    grdDetail->setCols(nFields + 1);
    grdDetail->setTextMatrix(0, 0, QStringLiteral("序号"));
    grdDetail->setColWidth(0, 460);
    static const QStringList hidden{QStringLiteral("UNITNAME"), QStringLiteral("CLSNAME"), QStringLiteral("FACNAME"),
                                    QStringLiteral("FROMSTOCKID"), QStringLiteral("TOSTOCKID"), QStringLiteral("UNITID")};
    for (int i = 1; i <= nFields; ++i) {
        const QString name = rs.columns().at(i - 1);
        grdDetail->setTextMatrix(0, i, name);
        // The field's kind, from its first value that is there.
        int align = -1;
        // The first value that is not null decides: numbers and Money take 7, dates 4, texts 1.
        // The search ends there even for a type that is not listed, and a column with only nulls
        // keeps the alignment it had.
        for (int r = 0; r < rs.count(); ++r) {
            const QVariant v = rs.value(r, i - 1);
            if (v.isNull() || !v.isValid())
                continue;
            switch (v.metaType().id()) {
            case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
            case QMetaType::Double: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Float:
                align = 7;
                break;
            case QMetaType::QDate: case QMetaType::QDateTime:
                align = 4;
                break;
            case QMetaType::QString:
                align = 1;
                break;
            default:
                if (v.metaType() == QMetaType::fromType<Money>())
                    align = 7;
            }
            break;
        }
        if (align > 0) {
            grdDetail->setColAlignment(i, align);
            grdDetail->setFixedAlignment(i, align);
        }
        // The start width grows with the heading: a length of 8 from GetByteLen() gives 1600. The
        // first matching test below replaces it, so the order of the tests counts: a heading with
        // both 单位 and 金额 gets 600.
        int width = GetByteLen(name) * 200;
        auto has = [&](const char *word) { return name.contains(QString::fromUtf8(word)); };
        if (has("药品助记符1"))
            width = 0;
        else if (has("销售时间"))
            width = 1800;
        else if (has("单据号"))
            width = 1900;
        else if (has("药品编码"))
            width = 1000;
        else if (has("店内码"))
            width = 800;
        else if (has("单位"))
            width = 600;
        else if (dayRules && has("转换规则"))
            width = 0;
        else if (dayRules && (has("当前库存") || has("销售数量") || has("销售金额") || has("项目名称") || has("金额")))
            width = 1000;
        // Runs last so that it beats the widths above; the names are compared in capitals, so
        // UnitName is hidden too. The prefix test misses 药品助记符1, which has its own case above.
        if (hidden.contains(name.toUpper()) || name.left(3) == QStringLiteral("助记符"))
            width = 0;
        grdDetail->setColWidth(i, width);
    }
}

void SettleFrame::showSettlement(const RetailSettle::Settlement &s, bool withSettler)
{
    LblJstimeFrom->setText(boundText(s.from));
    LblJstime->setText(boundText(s.to));
    LblJsDh->setText(s.formNo.trimmed());
    // Without withSettler the name already shown stays.
    if (withSettler)
        LblJsr->setText(s.userName);
}

bool SettleFrame::saveAndNotify()
{
    RetailSettle::SaveResult r;
    try {
        r = RetailSettle::save(DataEnv::instance().Conn(), m_kind, userId(), periodFrom(), periodTo());
    } catch (const std::exception &e) {
        // save() owns its transaction and ends it before coming back.
        r.outcome = RetailSettle::SaveOutcome::Failed;
        // When save() throws, its result was never assigned to r, so the step and the statement
        // logged below are the defaults of SaveResult, and only the error text tells what
        // happened.
        const auto *db = dynamic_cast<const DbError *>(&e);
        r.error = db ? db->text() : QString::fromUtf8(e.what());
    }
    // Saved and NoNumber return from inside the switch; the other two outcomes leave it for the
    // common failure path. With Saved the number is in the label before setState(3) runs.
    switch (r.outcome) {
    case RetailSettle::SaveOutcome::Saved:
        LblJsDh->setText(r.formNo.trimmed());
        ShowMsg(QString(), 7);
        setState(3);
        return true;
    case RetailSettle::SaveOutcome::NoNumber:
        Msg::info(QStringLiteral("没有可用单号！"));
        return false;
    case RetailSettle::SaveOutcome::AlreadySettled:
    case RetailSettle::SaveOutcome::Failed:
        break;
    }
    // The number went back with the rollback: it is forgotten here.
    LblJsDh->setText(QString());
    const QString error = r.error.isEmpty() && r.outcome == RetailSettle::SaveOutcome::AlreadySettled
                              ? QStringLiteral("本日已有结算单，本次结算未保存。")
                              : r.error;
    const QString text = error + QStringLiteral("\nErrstr =") + QString::number(r.step) + QStringLiteral("\nStrIns =")
                         + r.lastStatement;
    WriteErrLog(moduleName(), QStringLiteral("save"), text);
    ShowMsg(QString(), 4);
    return false;
}

// False covers both a failed query, already shown to the user, and a day without a settlement; the
// labels stay unchanged in both cases.
bool SettleFrame::loadByDate()
{
    std::optional<RetailSettle::Settlement> s;
    try {
        s = RetailSettle::onDate(DataEnv::instance().Conn(), m_kind, dtpJsTime->date(), userId());
    } catch (const std::exception &e) {
        queryError(e);
        return false;
    }
    if (!s)
        return false;
    showSettlement(*s, true);
    return true;
}

// Prints what the settlement type shows: rows by stock room, or the items stored under the number.
// SalePrint then picks the form: 1 the 80 mm ticket, 2 the 57 mm ticket, 0 the sheet; another
// value prints nothing.
void SettleFrame::printSettlement()
{
    const bool day = m_kind == Kind::Day;
    RowSet rs;
    try {
        Connection &c = DataEnv::instance().Conn();
        rs = byLocation() ? RetailSettle::byStock(c, m_kind, userId(), periodFrom(), periodTo(), LblJsDh->text().trimmed())
                          : RetailSettle::printItems(c, m_kind, LblJsDh->text().trimmed());
    } catch (const std::exception &e) {
        queryError(e);
        return;
    }
    const QString kind = day ? QStringLiteral("2") : QStringLiteral("1");
    const QString no = LblJsDh->text().trimmed();
    const QString from = LblJstimeFrom->text();
    const QString to = LblJstime->text();
    if (gStation.SalePrint == 1 || gStation.SalePrint == 2) {
        const bool wide = gStation.SalePrint == 1;
        // The two ports are tested apart: with both on, the ticket is printed on each.
        if (PosTicket::usbOn())
            (wide ? PrintJs80MMUsb : PrintJs57MMUsb)(rs, kind, no, gCurUser.UserName, from, to);
        if (PosTicket::lptOn())
            (wide ? PrintJs80MMLpt : PrintJs57MMLpt)(rs, kind, no, gCurUser.UserName, from, to);
        return;
    }
    if (gStation.SalePrint != 0)
        return;
    try {
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptUserJsReport"));
        Rpt::Control &title = r.control(QStringLiteral("ShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("收款员日结算报表"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section2")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("lblrptfoot")), nullptr,
                                        &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
        r.data = Rpt::DataSource::fromRowSet(printable(rs));
        title.caption = day ? QStringLiteral("日结算报表") : QStringLiteral("收款员日结算报表");
        // With a width of 9000 and a title 3000 wide the title starts at 3000; a title wider than
        // the page starts at 0 rather than at a negative place. The control is widened when the
        // measured text needs more than it has.
        const int titleWidth = int(RptTitleWidth(title.caption, title.font.size));
        title.width = std::max(title.width, titleWidth);
        title.left = std::max(0, (width - titleWidth) / 2);
        const QStringList condition{
            QStringLiteral("分店名称：") + gSysPara.ShopName,
            (day ? QStringLiteral("结算单号：") : QStringLiteral("收款员日结算单号：")) + no,
            (day ? QStringLiteral("结算人：") : QStringLiteral("收款员：")) + gCurUser.UserName,
            QStringLiteral("结算时间从：") + from, QStringLiteral("结算时间到：") + to};
        r.control(QStringLiteral("lblCondition")).caption = condition.join(QStringLiteral("\r\n"));
        const QDateTime now = QDateTime::currentDateTime();
        r.control(QStringLiteral("Label8")).caption = QStringLiteral("打印时间 ：") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        r.windowMaximised = true;
        emitReport(r, true, this);
    } catch (const std::exception &e) {
        queryError(e);
    }
}

void SettleFrame::emitReport(const Rpt::Report &report, bool modal, QWidget *parent)
{
    if (g_output)
        g_output(report, modal);
    else
        Rpt::preview(report, modal, parent);
}

void SettleFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = event->size().width();
    lblShopName->move((w - lblShopName->width()) / 2, lblShopName->y());
    // The frame follows the title and must be placed before placeGrids(), which starts the grids
    // at its lower edge.
    FraInfo->setGeometry(0, lblShopName->y() + lblShopName->height() + twipsToPixelsY(100),
                         std::max(w - twipsToPixelsX(100), 0), FraInfo->height());
    placeGrids();
}

void SettleFrame::placeGrids()
{
    const int w = width();
    const int top = FraInfo->y() + FraInfo->height();
    // 550 twips stay free under the grids; a window too low for that gives height 0, not a
    // negative one.
    const int gridHeight = std::max(height() - top - twipsToPixelsY(550), 0);
    // The item grid takes its share of the width, or what its columns need
    // when that is more, leaving the sale lines a third of the window.
    const int share = w / m_dataGridShare;
    // With w = 1200 and a share of 400, columns needing 500 give 500, columns needing 300 give
    // 400, and columns needing 1000 are held at 800.
    const int dataWidth = std::max(share, std::min(GridColsWidth(grdData), w * 2 / 3));
    grdData->setGeometry(0, top, dataWidth, gridHeight);
    grdDetail->setGeometry(dataWidth, top, std::max(w - dataWidth - twipsToPixelsX(150), 0), gridHeight);
}
