/*
 * Shows the branches' requisitions for a time range, as detail lines or summed by drug and
 * supplier, and turns the summary into a purchase plan kept in a second grid below. m_mode picks
 * the query, and the plan may only be fed from the summary because lines are copied by column
 * position. Plan lines come from a double-click, from MakePlan or from a browse of the stored
 * plan; CmdSave_Click stores them, and the state of a stored line is then switched between not
 * reported and reported. In both grids row 0 is the heading and the last row is not a data line,
 * so loops run from 1 to rows() - 2.
 */
#include "FrmFdQhReport.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DayRange.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FdQhReportServer.h"
#include "FlexGrid.h"
#include "FrmRptFormatStyle.h"
#include "Globals.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RptModel.h"
#include "RptRender.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

// While this is set, PrintReport hands the finished report and the key to it and opens no preview.
std::function<void(const Rpt::Report &, const QString &)> FrmFdQhReport::onReport;

namespace {
const QString Module = QStringLiteral("FrmFdQhReport");
// Detail and Summary serve three purposes: the value of m_mode, the object name of the menu action
// and the key given to ButtonMenuClick.
const QString Detail = QStringLiteral("qhmx");
const QString Summary = QStringLiteral("qhhz");
// The summaries leave out lines in this state, while the detail shows them.
const QString Delivered = QStringLiteral("配货完成");
// Used as an entry of CmbOption and compared as text with the state cell of a plan line, so it has
// to stay equal to the state text written to the grid for flag 2.
const QString Reported = QStringLiteral("2-已报计划");
const char *const PickerFormat = "yyyy-MM-dd HH:mm:ss";

// The summary's grouping; the filtered summary names the last purchase price
// 最后一次进价 and leaves the enquiry out.
const char *const SummaryCols = "药品编码, 店内码, 药品名称, 规格, 生产厂家, 单位, 供货商, 联系人, 联系电话, 最后进价, 零售价";
const char *const SummaryTail = "上月销量, 询价供货商, 询价进价";
// Must keep the column order of SummaryCols. appendPlanLine copies by position: columns 1 to 11
// are these, in this order, and column 12 is the summed quantity, in the filtered summary as well
// as in the plain one.
const char *const FilteredCols = "药品编码, 店内码, 药品名称, 规格, 生产厂家, 单位, 供货商, 联系人, 联系电话, 最后一次进价, 零售价";

// A grid cell's exact value: the value kept beside it, else its text read as
// a number; nothing for an empty or non-numeric text.
std::optional<Money> cellValue(const FlexGrid *g, int r, int c)
{
    if (g->hasCellValue(r, c))
        return g->cellMoney(r, c);
    return Money::parse(g->textMatrix(r, c).trimmed());
}

void setMoneyCell(FlexGrid *g, int r, int c, const std::optional<Money> &m)
{
    // No value empties the cell, so a blank price stays blank and does not turn into a zero.
    if (m)
        g->setCellMoney(r, c, *m);
    else
        g->setTextMatrix(r, c, QString());
}

// The report's rows: amounts as their exact figures, which the layout's
// formats round for print.
Rpt::DataSource dataOf(const RowSet &rs, const QStringList &extraColumns)
{
    QStringList cols = rs.columns();
    // The detail names the requested quantity 订货数量, the filtered summary the
    // last price 最后一次进价: the layout's columns read them under its names.
    const struct {
        const char *name;
        const char *from;
    } aliases[] = {{"请货数量", "订货数量"}, {"最后进价", "最后一次进价"}};
    // Holds, for each column added below, the index of the source column to copy from, or -1 for
    // none. It grows in step with cols, otherwise the cells would slip against their headings.
    QVector<int> sources;
    for (const QString &extra : extraColumns) {
        // Also catches a field that the layout prints twice, since cols already contains the names
        // added so far.
        if (cols.contains(extra))
            continue;
        int from = -1;
        for (const auto &a : aliases)
            if (extra == QString::fromUtf8(a.name))
                from = rs.columnIndex(QString::fromUtf8(a.from));
        cols << extra;
        sources << from;
    }
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row = rs.row(r);
        // The index refers to the row set's own columns, which stay at the front while values are
        // appended. If 订货数量 is at index 5, the added 请货数量 repeats the value at index 5; a column
        // without a source gets an empty value and raises no error.
        for (int from : sources)
            row << (from >= 0 ? row.at(from) : QVariant());
        for (QVariant &v : row)
            if (v.metaType() == QMetaType::fromType<Money>())
                v = v.value<Money>().toPlainString();
        rows << row;
    }
    return Rpt::DataSource(cols, rows);
}
}

// Builds the window in code on top of the base form: tool buttons, the mode menu, the plan's
// controls and the second grid. The signals are connected before LoadForm runs, and the plan grid
// gets its columns before that too.
FrmFdQhReport::FrmFdQhReport(QWidget *parent) : ReportQueryWindow(parent)
{
    setObjectName(QStringLiteral("FrmFdQhReport"));

    addToolButton(QStringLiteral("Init"), QStringLiteral("导出"), QStringLiteral("Preview"));
    QAction *order = addToolButton(QStringLiteral("Order"), QStringLiteral("计划"), QStringLiteral("Exit"));
    order->setToolTip(QStringLiteral("生成外采计划"));
    order->setEnabled(false);   // the window opens on the detail
    mnuRefresh = new QMenu(this);
    mnuRefresh->setObjectName(QStringLiteral("mnuRefresh"));
    // Each action passes its key to ButtonMenuClick. The lambda keeps a copy of the key, as the
    // pair it comes from is gone once the loop ends.
    for (const auto &[key, text] : {std::pair{Detail, QStringLiteral("请货明细")}, std::pair{Summary, QStringLiteral("请货汇总")}}) {
        QAction *a = mnuRefresh->addAction(text);
        a->setObjectName(key);
        connect(a, &QAction::triggered, this, [this, k = key] { ButtonMenuClick(k); });
    }
    QAction *refresh = toolButton(QStringLiteral("Refresh"));
    refresh->setMenu(mnuRefresh);
    // With this popup mode the button itself still triggers the refresh, and only its arrow opens
    // the menu of the two modes.
    if (auto *b = qobject_cast<QToolButton *>(tbrReport->widgetForAction(refresh)))
        b->setPopupMode(QToolButton::MenuButtonPopup);

    for (QDateTimeEdit *p : {dtpStart, dtpEnd})
        p->setDisplayFormat(QString::fromLatin1(PickerFormat));

    // The grid takes no sort on double-click: the double-click takes a row into the plan.
    disconnect(grdData, &FlexGrid::DblClick, this, nullptr);
    connect(grdData, &FlexGrid::DblClick, this, [this] { grdData_DblClick(); });
    // A filter re-reads the widths: the filtered summary has other columns.
    connect(cmdField, &QPushButton::clicked, this, [this] { SetGridCols(); });
    // Qt calls slots in the order they were connected, so the widths are set after whatever the
    // base constructor connected to the same signal, on the button as well as on the Enter key.
    connect(txtValue, &QLineEdit::returnPressed, this, [this] { SetGridCols(); });

    // The plan, below the requisitions.
    FraName = new QGroupBox(this);
    FraName->setObjectName(QStringLiteral("FraName"));
    Label7 = new QLabel(QStringLiteral("汇总时间："), FraName);
    Label7->setObjectName(QStringLiteral("Label7"));
    DtpHzTime = new QDateEdit(FraName);
    DtpHzTime->setObjectName(QStringLiteral("DtpHzTime"));
    DtpHzTime->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DtpHzTime->setCalendarPopup(true);
    Label8 = new QLabel(QStringLiteral("任务条件："), FraName);
    Label8->setObjectName(QStringLiteral("Label8"));
    CmbOption = new QComboBox(FraName);
    CmbOption->setObjectName(QStringLiteral("CmbOption"));
    // planOption reads the code of the chosen entry through GetItemCode, so the entries need a
    // number in front.
    CmbOption->addItems({QStringLiteral("0-全部计划"), QStringLiteral("1-未报计划"), Reported});
    auto button = [this](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), FraName);
        b->setObjectName(QString::fromLatin1(name));
        // Keeps Enter from pressing one of these buttons if the window sits in a dialog; in the
        // plan grid Enter switches the state of a line.
        b->setAutoDefault(false);
        return b;
    };
    CmdSave = button("CmdSave", "保存(&S)");
    CmdBrow = button("CmdBrow", "浏览(&B)");
    CmdClear = button("CmdClear", "清空(&C)");
    cmdDelete = button("cmdDelete", "删除(&D)");
    cmdPrint = button("cmdPrint", "打印(&P)");
    auto *row = new QHBoxLayout(FraName);
    row->setContentsMargins(4, 2, 4, 2);
    for (QWidget *w : std::initializer_list<QWidget *>{Label7, DtpHzTime, Label8, CmbOption, CmdSave, CmdBrow, CmdClear,
                                                       cmdDelete, cmdPrint})
        row->addWidget(w);
    row->addStretch(1);
    grdDetail = new FlexGrid(this);
    grdDetail->setObjectName(QStringLiteral("grdDetail"));
    grdDetail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (auto *outer = qobject_cast<QVBoxLayout *>(layout())) {
        // The button row and then the plan grid go directly below the requisitions. Only the plan
        // grid gets a stretch factor here, so the button row does not grow with the window.
        const int at = outer->indexOf(grdData);
        outer->insertWidget(at + 1, FraName);
        outer->insertWidget(at + 2, grdDetail, 1);
    }
    connect(CmdSave, &QPushButton::clicked, this, [this] { CmdSave_Click(); });
    connect(CmdBrow, &QPushButton::clicked, this, [this] { CmdBrow_Click(); });
    connect(CmdClear, &QPushButton::clicked, this, [this] { CmdClear_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(grdDetail, &FlexGrid::DblClick, this, [this] { grdDetail_DblClick(); });
    // 13 is the Enter key. It arrives by reference and is zeroed before the handler runs, so the
    // sender finds no key left when the handler returns.
    connect(grdDetail, &FlexGrid::KeyPress, this, [this](short &key) {
        if (key == 13) {
            key = 0;
            grdDetail_Enter();
        }
    });
    // This is tied to the selection model the grid has now. A later setModel on the grid would
    // give it a new one, and the connection would have to be made again.
    connect(grdDetail->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now) { highlightRow(now.row()); });

    // Needed for the FocusOut case in eventFilter.
    grdDetail->installEventFilter(this);
    SetGridStyle(grdDetail);
    setUpPlanGrid();
    LoadForm();
    FillFieldList();
    DtpHzTime->setDate(QDate::currentDate());
    CmbOption->setCurrentIndex(0);
}

FrmFdQhReport::~FrmFdQhReport() = default;

void FrmFdQhReport::showEvent(QShowEvent *e)
{
    ReportQueryWindow::showEvent(e);
    if (m_shownOnce)
        return;
    // Later showings leave the size as the user set it. The subwindow is the timer's context, so
    // the call is dropped if it is destroyed before the event loop gets there.
    m_shownOnce = true;
    // The window opens maximised in the work area, once the frame has placed it.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        QTimer::singleShot(0, sub, [sub] { sub->showMaximized(); });
}

QString FrmFdQhReport::caption() const
{
    return QStringLiteral("分店请货报表管理");
}

QStringList FrmFdQhReport::moneyColumns() const
{
    return FdQhReportServer::moneyColumns();
}

QVector<ReportQueryWindow::WidthRule> FrmFdQhReport::widthRules() const
{
    // setUpPlanGrid takes the first rule with a matching part of the heading, so the order counts
    // when a heading fits two rules.
    return {{{QStringLiteral("分店确认单号"), QStringLiteral("请货单号")}, 1600},
            {{QStringLiteral("目的库房")}, 1000},
            {{QStringLiteral("药品编号"), QStringLiteral("药品名称")}, 1300},
            {{QStringLiteral("单位")}, 500},
            {{QStringLiteral("数量"), QStringLiteral("批号")}, 1200},
            {{QStringLiteral("调拨时间")}, 1600},
            {{QStringLiteral("供货商")}, 2000},
            {{QStringLiteral("最后一次进价")}, 1200}};
}

// The pickers' values as they stand, to the second: the range is the user's,
// its end second whole.
ReportQueryWindow::BaseQuery FrmFdQhReport::baseQuery(const QDateTime &, const QDateTime &) const
{
    BaseQuery q;
    // The arguments must stand in the order of the placeholders: start, end and, for the summary,
    // the delivered state as the third.
    q.args << dtpStart->dateTime() << DayRange::afterEnd(dtpEnd->dateTime());
    if (m_mode == Summary) {
        // Each %1 and %2 is replaced in both places, which keeps the GROUP BY list equal to the
        // selected columns. A line whose 缺货情况 is NULL drops out as well, because in SQL a
        // comparison with NULL is not true.
        q.sql = QStringLiteral("SELECT %1, CAST(SUM(订货数量) AS BIGINT) AS 请货数量, %2 FROM VBrowFdQhReport "
                               "WHERE 请货时间 >= ? AND 请货时间 < ? AND 缺货情况 <> ? GROUP BY %1, %2")
                    .arg(QString::fromUtf8(SummaryCols), QString::fromUtf8(SummaryTail));
        q.args << Delivered;
        q.orderBy = QStringLiteral("供货商, 药品编码");
    } else {
        q.sql = QStringLiteral("SELECT * FROM VBrowFdQhReport WHERE 请货时间 >= ? AND 请货时间 < ?");
        q.orderBy = QStringLiteral("请货分店, 供货商, 请货时间");
    }
    return q;
}

ReportQueryWindow::BaseQuery FrmFdQhReport::filteredQuery(const QDateTime &start, const QDateTime &end,
                                                          const QString &condition,
                                                          const QVariantList &conditionArgs) const
{
    // The detail has no sums, so a condition can be left to the base class there; the same goes
    // for a summary without a condition.
    if (m_mode != Summary || condition.isEmpty())
        return ReportQueryWindow::filteredQuery(start, end, condition, conditionArgs);
    // The condition chooses the requisition lines before they are summed.
    BaseQuery q;
    // A line's 请货数量 is its own quantity, so a condition on it picks lines too.
    q.sql = QStringLiteral("SELECT %1, CAST(SUM(订货数量) AS BIGINT) AS 请货总数, 上月销量 FROM "
                           "(SELECT v.*, v.订货数量 AS 请货数量 FROM VBrowFdQhReport v) AS l "
                           "WHERE 请货时间 >= ? AND 请货时间 < ? AND 缺货情况 <> ? AND (%2) GROUP BY %1, 上月销量")
                .arg(QString::fromUtf8(FilteredCols), condition);
    // Inside, 请货数量 is already the quantity of a single line, so the sum is called 请货总数 there. This
    // outer SELECT gives it back the name the plain summary uses. Both texts are inserted by one
    // arg call, so a percent sign followed by a digit in the condition is not taken for a
    // placeholder.
    q.sql = QStringLiteral("SELECT %1, 请货总数 AS 请货数量, 上月销量 FROM (%2) AS g")
                .arg(QString::fromUtf8(FilteredCols), q.sql);
    q.args << dtpStart->dateTime() << DayRange::afterEnd(dtpEnd->dateTime()) << Delivered;
    // The condition stands after the three fixed placeholders in the text, so its arguments come
    // last.
    q.args += conditionArgs;
    q.orderBy = QStringLiteral("供货商, 药品编码");
    return q;
}

bool FrmFdQhReport::RefreshData()
{
    // On failure nothing below runs, so the column widths and the field list still fit the rows on
    // screen.
    if (!ReportQueryWindow::RefreshData())
        return false;
    // The two modes have different fields.
    SetGridCols();
    FillFieldList();
    ShowRecordCount();
    return true;
}

void FrmFdQhReport::ButtonMenuClick(const QString &key)
{
    if (key != Detail && key != Summary)
        return;
    // The new mode has to be in place before RefreshData, because baseQuery and filteredQuery read
    // m_mode. The old one is remembered for the way back.
    const QString before = m_mode;
    m_mode = key;
    toolButton(QStringLiteral("Order"))->setEnabled(key == Summary);
    if (RefreshData())
        return;
    // The rows of the mode before stay on screen: so does that mode, or a
    // detail row would go into the plan as a summary row.
    m_mode = before;
    toolButton(QStringLiteral("Order"))->setEnabled(before == Summary);
}

void FrmFdQhReport::toolButtonClick(const QString &key)
{
    // Errors of the tool bar are not the user's business.
    try {
        // Order is reached only through its button, which ButtonMenuClick enables for the summary
        // and disables for the detail.
        if (key == QLatin1String("Init"))
            ExportToExcel(recordset());
        else if (key == QLatin1String("Preview") || key == QLatin1String("Print"))
            PrintReport(key);
        else if (key == QLatin1String("Refresh"))
            RefreshData();
        else if (key == QLatin1String("Order"))
            MakePlan();
        else if (key == QLatin1String("Exit"))
            close();
    } catch (const std::exception &) {
    }
}

// ---------------------------------------------------------------- print-out

Rpt::Report FrmFdQhReport::buildListReport(const QString &designer, const QString &layoutName, const QString &title,
                                           const RowSet &rows)
{
    // Lays a row set out on a given layout file, with the style applied under layoutName. The
    // style call comes before the title is measured, since the title's font size enters into its
    // width.
    Rpt::Report report = Rpt::Report::fromResource(designer);
    Rpt::Section &data = report.section(QStringLiteral("Section1"));
    Rpt::Control &shop = report.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(layoutName, &report.section(QStringLiteral("Section4")),
                                    &report.section(QStringLiteral("Section2")), &data, &shop,
                                    &report.control(QStringLiteral("LblRptFoot")), nullptr,
                                    &report.section(QStringLiteral("Section5")),
                                    &report.control(QStringLiteral("LblRptShowSoft")), goPaper, rowHeight);
    // Collects the fields the data section prints, hidden text boxes included, so that dataOf can
    // add those the rows do not have. The detail and both summaries can therefore use one layout;
    // a column without a source prints empty.
    QStringList printed;
    for (int i = 1; i <= data.count(); ++i) {
        const Rpt::Control &c = data.control(i);
        if (c.kind == Rpt::Kind::TextBox && !c.dataField.isEmpty())
            printed << c.dataField;
    }
    report.data = dataOf(rows, printed);
    report.tag = layoutName;
    shop.caption = title;
    const int titleWidth = static_cast<int>(RptTitleWidth(title, shop.font.size));
    shop.width = titleWidth;
    // Centres the title over the width returned by the style call: 9000 wide with a title of 5000
    // starts at 2000. A title that is too wide starts at 0.
    shop.left = std::max(0, (width - titleWidth) / 2);
    report.control(QStringLiteral("lblCondition")).caption.clear();
    report.windowMaximised = true;
    return report;
}

void FrmFdQhReport::PrintReport(const QString &ShowType)
{
    // Declared outside the try so it outlives it. A failure while building is logged and ends the
    // call without a message to the user.
    Rpt::Report report;
    try {
        report = buildListReport(QStringLiteral("RptFdQhReport"), QStringLiteral("分店请货报表"),
                                 gSysPara.ShopName + QStringLiteral(" 采购计划（代合同）"), recordset());
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("PrintReport"), QString::fromUtf8(e.what()));
        return;
    }
    report.caption = windowTitle();
    if (onReport) {
        onReport(report, ShowType);
        return;
    }
    // 打印 too opens the preview; printing is done from there.
    Rpt::preview(report, true, this);
}

// ---------------------------------------------------------------- the plan

void FrmFdQhReport::setUpPlanGrid()
{
    SetHourglass(true);
    try {
        // This result gives the grid its headings, which the loop below reads from row 0 to choose
        // the widths.
        const RowSet none = FdQhReportServer::browsePlan(MainConn(), QString(), 0);
        FillGridByRs(grdDetail, none, 1, 1, QString(), QString());
        SetRowNo(grdDetail, true);
        SetHourglass(false);
    } catch (const DbError &e) {
        // The wait cursor is taken off before the message box opens, as it would otherwise stay
        // while the user has to answer.
        SetHourglass(false);
        Msg::box(e.numberAndText(), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return;
    }
    grdDetail->setTextMatrix(0, PNo, QStringLiteral("序号"));
    grdDetail->setColWidth(PNo, 600);
    const QVector<WidthRule> rules = widthRules();
    for (int c = 1; c < grdDetail->cols(); ++c) {
        const QString name = grdDetail->textMatrix(0, c);
        // The fallback for a heading without a rule is 200 for each byte of its name, so a name of
        // 4 bytes gets 800. The heading 请货数量 contains 数量 and gets 1200 from its rule instead.
        int width = GetByteLen(name) * 200;
        for (const WidthRule &rule : rules)
            if (std::any_of(rule.contains.begin(), rule.contains.end(), [&](const QString &p) { return name.contains(p); })) {
                width = rule.twips;
                break;
            }
        grdDetail->setColWidth(c, width);
    }
}

// Copies one summary row into the plan and returns whether a line was added. An empty drug code or
// a drug already in the plan gives false and leaves the grid as it was. tell selects the check:
// FindSameMedi for a double-click, the silent loop for MakePlan.
bool FrmFdQhReport::appendPlanLine(int summaryRow, bool tell)
{
    const QString medi = grdData->textMatrix(summaryRow, 1).trimmed();
    if (medi.isEmpty())
        return false;
    if (tell) {
        if (FindSameMedi(1, grdDetail, medi, PMedi))
            return false;
    } else {
        for (int r = 1; r < grdDetail->rows() - 1; ++r)
            if (grdDetail->textMatrix(r, PMedi).trimmed() == medi)
                return false;
    }
    // The new line takes over the empty last row, and one more row is added as the next empty one.
    // With 5 rows the line goes into row 4, the grid grows to 6 rows and row 5 is the empty one.
    const int line = grdDetail->rows() - 1;
    grdDetail->setRows(line + 2);
    grdDetail->setTextMatrix(line, PDate, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // Plan columns 2 to 13 are the summary's first twelve columns; the
    // prices and the quantity keep their exact values.
    for (int k = 1; k <= 12; ++k) {
        // Summary columns 10, 11 and 12 are the last purchase price, the retail price and the
        // quantity. They go through cellValue so that the plan is not limited to the digits shown
        // on screen.
        if (k >= 10)
            setMoneyCell(grdDetail, line, k + 1, cellValue(grdData, summaryRow, k));
        else
            grdDetail->setTextMatrix(line, k + 1, grdData->textMatrix(summaryRow, k));
    }
    // A new line starts as not yet reported; flag 2 marks it as reported.
    grdDetail->setTextMatrix(line, PState, FdQhReportServer::stateText(1));
    for (int c = 1; c < grdDetail->cols(); ++c)
        grdDetail->setTextMatrix(line + 1, c, QString());
    SetRowNo(grdDetail, true);
    grdDetail->setRow(line + 1);
    return true;
}

void FrmFdQhReport::grdData_DblClick()
{
    // Detail rows are refused because their columns stand in other positions. The heading and the
    // last row are refused too: with 10 rows, 1 to 8 can be taken.
    const int r = grdData->row();
    if (m_mode != Summary || r < 1 || r >= grdData->rows() - 1)
        return;
    appendPlanLine(r, true);
}

void FrmFdQhReport::MakePlan()
{
    if (Msg::box(QStringLiteral("您确定将下面的缺货列表生成外采计划？"), Msg::YesNo, Msg::Information,
                 QStringLiteral("提示")) != Msg::AnsYes)
        return;
    // A drug already in the plan is left out, as the double-click leaves it
    // out; a drug of two suppliers gives one line, under the supplier listed
    // first, whose quantity takes the other supplier's rows in too, so the
    // plan covers the drug's whole shortage.
    QHash<QString, int> taken;
    // taken maps a drug to the plan row made for it in this run. The row numbers stay valid
    // because the loop only appends. With two rows of one drug, for 5 and 3, the first makes a
    // line of 5 and the second raises it to 8; a drug that was in the plan before the run is not
    // in the map, so its quantity stays unchanged.
    for (int r = 1; r <= grdData->rows() - 2; ++r) {
        const QString medi = grdData->textMatrix(r, 1).trimmed();
        if (const auto it = taken.constFind(medi); it != taken.constEnd()) {
            const Money more = cellValue(grdData, r, 12).value_or(Money());
            setMoneyCell(grdDetail, *it, PQuan, cellValue(grdDetail, *it, PQuan).value_or(Money()) + more);
            continue;
        }
        // After an append the last row is the empty one, so the new line is at rows() - 2.
        if (appendPlanLine(r, false))
            taken.insert(medi, grdDetail->rows() - 2);
    }
    // Saves all lines of the plan grid, including those that were there before this run.
    CmdSave_Click();
}

// Stores the plan in steps: read the lines from the grid, refuse a repeated drug, refuse a drug
// that is already stored, then save. The first refusal ends the call before anything is written.
void FrmFdQhReport::CmdSave_Click()
{
    QVector<FdQhReportServer::PlanLine> lines;
    QStringList drugs;
    for (int r = 1; r <= grdDetail->rows() - 2; ++r) {
        const QString medi = grdDetail->textMatrix(r, PMedi).trimmed();
        // The comparison is by drug code alone, so two lines of one drug are refused even if their
        // dates or suppliers differ.
        if (drugs.contains(medi)) {
            Msg::box(QStringLiteral("药品编码为‘%1’的药品在外采计划中出现两次，请删除一行后再保存！").arg(medi), Msg::OK,
                     Msg::Information, QStringLiteral("提示"));
            return;
        }
        drugs << medi;
        FdQhReportServer::PlanLine l;
        l.creatdate = grdDetail->textMatrix(r, PDate);
        l.mediid = medi;
        l.helpword2 = grdDetail->textMatrix(r, PDnm);
        l.mediname = grdDetail->textMatrix(r, PName);
        l.spec = grdDetail->textMatrix(r, PSpec);
        l.factory = grdDetail->textMatrix(r, PFactory);
        l.unit = grdDetail->textMatrix(r, PUnit);
        l.ghs = grdDetail->textMatrix(r, PGhs);
        l.linkman = grdDetail->textMatrix(r, PLinkman);
        l.telephone = grdDetail->textMatrix(r, PTel);
        // A quantity that is empty or not a number is stored as zero.
        l.quantity = QVariant::fromValue(cellValue(grdDetail, r, PQuan).value_or(Money()));
        // A price that is no number goes in as 0.00.
        l.jhprice = QVariant::fromValue(cellValue(grdDetail, r, PJhPrice).value_or(Money()));
        l.saleprice = QVariant::fromValue(cellValue(grdDetail, r, PSalePrice).value_or(Money()));
        lines << l;
    }
    Connection &c = MainConn();
    // Tells the handler below whether the error came from the check or from the save. Only after
    // savePlan was started can a failed commit have left lines in the database.
    bool committing = false;
    try {
        // The result is the index of a line that is already stored, or negative if there is none.
        const int stored = FdQhReportServer::firstStored(c, lines);
        if (stored >= 0) {
            Msg::box(QStringLiteral("药品编码为：") + lines[stored].mediid + QStringLiteral("的外采记录已经保存！"), Msg::OK,
                     Msg::Information, QStringLiteral("提示"));
            return;
        }
        committing = true;
        FdQhReportServer::savePlan(c, lines);
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("CmdSave_Click"), e.text(), &e.dbErrors());
        // A COMMIT that failed may have stored the lines after all.
        const CommitOutcome outcome = committing && c.commitFailed() ? FdQhReportServer::settleFailedSave(c, lines)
                                                                     : CommitOutcome::NotStored;
        // Unknown sends the user to look at the stored plan before saving again, as a second save
        // could meet lines that did arrive. NotStored reports the error. When the lines turn out
        // to be stored, control leaves the handler and reaches the success message below.
        if (outcome == CommitOutcome::Unknown) {
            Msg::box(QStringLiteral("外采记录保存时与数据库的连接中断，不能确定是否已保存！\n"
                                    "请先按“浏览(&B)”查看汇总时间%1的外采记录：查到则不要再保存。")
                         .arg(lines[0].creatdate.trimmed()),
                     Msg::OK, Msg::Critical, QStringLiteral("提示"));
            return;
        }
        if (outcome == CommitOutcome::NotStored) {
            Msg::box(QStringLiteral("外采记录保存失败！") + e.numberAndText(), Msg::OK, Msg::Critical, QStringLiteral("错误"));
            return;
        }
    }
    Msg::box(QStringLiteral("外采记录保存成功！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
}

int FrmFdQhReport::planOption() const
{
    // A code that is not a number gives 0, the same number as the entry for all plans.
    return GetItemCode(CmbOption->currentText()).toInt();
}

QString FrmFdQhReport::planDate() const
{
    // The same format as the date appendPlanLine writes into a line, so a plan saved today is
    // found by browsing today's date.
    return DtpHzTime->date().toString(QStringLiteral("yyyy-MM-dd"));
}

void FrmFdQhReport::fillPlan(const RowSet &rs)
{
    // The order is that of plan columns 1 to 14 and must agree with the PDate to PState positions
    // and with appendPlanLine; each field goes into column k + 1.
    static const char *const fields[] = {"汇总时间", "药品编码", "店内码", "药品名称", "规格", "生产厂家", "单位",
                                         "供货商",   "联系人",   "电话",   "进货价",   "零售价", "请货数量", "计划状态"};
    grdDetail->setRedraw(false);
    // One row more for the heading and one for the empty last row: 3 stored lines make 5 rows.
    grdDetail->setRows(rs.count() + 2);
    for (int r = 0; r < rs.count(); ++r) {
        for (int k = 0; k < 14; ++k) {
            const QVariant v = rs.value(r, QString::fromUtf8(fields[k]));
            if (v.metaType() == QMetaType::fromType<Money>())
                grdDetail->setCellMoney(r + 1, k + 1, v.value<Money>());
            else
                grdDetail->setTextMatrix(r + 1, k + 1, v.toString());
        }
    }
    // When the new plan is shorter than the one before, this row may have held a line, so its
    // cells are emptied.
    const int last = grdDetail->rows() - 1;
    for (int c = 1; c < grdDetail->cols(); ++c)
        grdDetail->setTextMatrix(last, c, QString());
    SetRowNo(grdDetail, true);
    grdDetail->setRedraw(true);
    // The remembered highlight belonged to the rows just replaced.
    m_lastRow = 0;
}

void FrmFdQhReport::CmdBrow_Click()
{
    // The query runs before fillPlan touches the grid, so on an error the plan on screen stays. On
    // success it replaces all lines, including those not yet saved.
    try {
        fillPlan(FdQhReportServer::browsePlan(MainConn(), planDate(), planOption()));
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("CmdBrow_Click"), e.text(), &e.dbErrors());
        Msg::box(e.numberAndText(), Msg::OK, Msg::Critical, QStringLiteral("错误"));
    }
}

void FrmFdQhReport::CmdClear_Click()
{
    // Read once, so the question, the deletion and the final message name the same day. The chosen
    // task condition is passed to the deletion as well.
    const QString date = planDate();
    if (Msg::box(QStringLiteral("您确定是否清空") + date + QStringLiteral("的外采记录？"), Msg::YesNo, Msg::Information,
                 QStringLiteral("提示")) != Msg::AnsYes)
        return;
    try {
        FdQhReportServer::clearPlan(MainConn(), date, planOption());
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("CmdClear_Click"), e.text(), &e.dbErrors());
        Msg::box(e.numberAndText(), Msg::OK, Msg::Critical, QStringLiteral("错误"));
        return;
    }
    Msg::box(date + QStringLiteral("的外采记录清空成功！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
    // Reads the stored plan again, so the grid shows what is left after the deletion.
    CmdBrow_Click();
}

void FrmFdQhReport::cmdDelete_Click()
{
    DelGridRow(grdDetail, PDate);
    SetRowNo(grdDetail, true);
    // Rows below a deleted one move up, so the remembered row number could now mean another line.
    m_lastRow = 0;
}

void FrmFdQhReport::cmdPrint_Click()
{
    // Reads the plan afresh from the database by the chosen date and condition and exports it to
    // Excel. Lines in the grid that have not been saved are therefore not in the output.
    RowSet rs;
    try {
        rs = FdQhReportServer::browsePlan(MainConn(), planDate(), planOption());
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("cmdPrint_Click"), e.text(), &e.dbErrors());
        Msg::box(e.numberAndText(), Msg::OK, Msg::Critical, QStringLiteral("错误"));
        return;
    }
    if (rs.isEmpty()) {
        Msg::box(QStringLiteral("没有外采品种！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    ExportToExcel(rs);
}

// Writes the flag to the database first and changes the state cell only when a stored line was
// updated, so the grid does not show a state the database lacks. Flag 2 means reported, 1 not
// reported.
void FrmFdQhReport::setPlanState(int row, int flag)
{
    const QString medi = grdDetail->textMatrix(row, PMedi).trimmed();
    int changed = 0;
    try {
        // The line's own summary date: the picker may show another day.
        changed = FdQhReportServer::setPlanFlag(MainConn(), grdDetail->textMatrix(row, PDate), medi, flag);
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("setPlanState"), e.text(), &e.dbErrors());
        Msg::box(e.numberAndText(), Msg::OK, Msg::Critical, QStringLiteral("错误"));
        return;
    }
    // No updated row means that the line exists only in the grid and has to be saved first.
    if (changed == 0) {
        Msg::box(QStringLiteral("药品编码为：") + medi + QStringLiteral("的外采记录还没有保存，不能更改计划状态！"), Msg::OK,
                 Msg::Information, QStringLiteral("提示"));
        return;
    }
    grdDetail->setTextMatrix(row, PState, FdQhReportServer::stateText(flag));
}

void FrmFdQhReport::grdDetail_DblClick()
{
    const int r = grdDetail->row();
    if (r < 1 || r > grdDetail->rows() - 2 || grdDetail->textMatrix(r, PMedi).trimmed().isEmpty())
        return;
    // A double-click only marks a line as reported; the way back is Enter, in grdDetail_Enter.
    if (grdDetail->textMatrix(r, PState) == Reported)
        return;
    const QString medi = grdDetail->textMatrix(r, PMedi).trimmed();
    if (Msg::box(QStringLiteral("您确定此药品") + medi + QStringLiteral("已经报完计划？"), Msg::YesNo, Msg::Information,
                 QStringLiteral("提示")) != Msg::AnsYes)
        return;
    setPlanState(r, 2);
}

// Switches the state in both directions. Marking a line as reported happens at once, while taking
// that back asks first; the double-click asks before marking.
void FrmFdQhReport::grdDetail_Enter()
{
    const int r = grdDetail->row();
    // The empty last row has no state and is left alone, as are the heading and anything beyond
    // the plan lines.
    if (r < 1 || r > grdDetail->rows() - 2 || grdDetail->textMatrix(r, PState).isEmpty())
        return;
    const QString medi = grdDetail->textMatrix(r, PMedi).trimmed();
    if (grdDetail->textMatrix(r, PState) != Reported) {
        setPlanState(r, 2);
        return;
    }
    if (Msg::box(QStringLiteral("此药品") + medi + QStringLiteral("已经报完计划，您确定改为未报计划吗？"), Msg::YesNo,
                 Msg::Information, QStringLiteral("提示")) != Msg::AnsYes)
        return;
    setPlanState(r, 1);
}

bool FrmFdQhReport::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the plan grid takes the highlight off its row.
    if (watched == grdDetail && event->type() == QEvent::FocusOut && m_lastRow > 0 && m_lastRow < grdDetail->rows()) {
        const QColor plain = QApplication::palette().color(QPalette::ButtonText);
        for (int c = 1; c < grdDetail->cols(); ++c)
            grdDetail->setCellForeColor(m_lastRow, c, plain);
    }
    // The event is passed on after the recolouring, so losing the focus is still processed as
    // usual.
    return ReportQueryWindow::eventFilter(watched, event);
}

// Colours the current plan row blue and the one before it plain, skipping column 0 with its row
// numbers. The old row is reset first, so if both are the same row it ends up blue.
void FrmFdQhReport::highlightRow(int row)
{
    const QColor plain = QApplication::palette().color(QPalette::ButtonText);
    if (m_lastRow > 0 && m_lastRow < grdDetail->rows())
        for (int c = 1; c < grdDetail->cols(); ++c)
            grdDetail->setCellForeColor(m_lastRow, c, plain);
    // Qt gives row -1 when there is no current index. Nothing is coloured then, and m_lastRow
    // keeps its value.
    if (row > 0 && row < grdDetail->rows()) {
        for (int c = 1; c < grdDetail->cols(); ++c)
            grdDetail->setCellForeColor(row, c, QColor(0, 0, 255));
        m_lastRow = row;
    }
}
