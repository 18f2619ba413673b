/*
 * Draws cost against sales over a date range as bars, pies or lines, with a text line per item
 * below the chart. The base class owns the toolbar, pickers, chart and list; each subclass
 * supplies Draw, which runs its query, shapes the result with gridOf and hands it to showChart and
 * setList. A chart button, Refresh or a date picked in the calendar leads back to Draw. The chart
 * type is held twice, as the checked button that gridOf reads and as m_type that showChart reads,
 * so both must change before Draw runs.
 */
#include "frmAnalyGain.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "MessageService.h"
#include "WindowRegistry.h"
#include "modFunction.h"

#include <QAction>
#include <QActionGroup>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCalendarWidget>
#include <QChart>
#include <QChartView>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <exception>

// Labels that still fit are kept and missing ones are added empty, but the values are always
// replaced by fresh ones. Call it before filling in amounts, as gridOf does.
void ChartGrid::resize(int rows, int columns)
{
    while (rowLabels.size() < rows)
        rowLabels << QString();
    while (columnLabels.size() < columns)
        columnLabels << QString();
    rowLabels = rowLabels.mid(0, rows);
    columnLabels = columnLabels.mid(0, columns);
    values = QVector<QVector<Money>>(rows, QVector<Money>(columns));
}

namespace {
const QString CostLabel = QStringLiteral("成本金额");
const QString SaleLabel = QStringLiteral("销售金额");

// Money drawn: the chart only shows it, nothing is summed from the doubles.
double shown(Money m)
{
    // Money holds a scaled integer; dividing by the scale gives the amount the chart plots.
    return double(m.raw()) / double(Money::Scale);
}

// The text comes from the exact Money, so labels and list lines carry no rounding from the doubles
// the chart uses.
QString plain(Money m)
{
    return m.toPlainString();
}
}

// Builds the controls and sets the opening range but does not draw: a virtual call made here would
// not reach the subclass's Draw, so each subclass calls it from its own constructor.
frmAnalyGain::frmAnalyGain(const QString &module, const QString &caption, const QString &title,
                           const QString &pickerFormat, const QString &endPickerFormat, QWidget *parent)
    : QWidget(parent), m_module(module), m_title(title)
{
    setObjectName(module);
    setWindowTitle(caption);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    cbrReport = new QWidget(this);
    cbrReport->setObjectName(QStringLiteral("cbrReport"));
    auto *strip = new QHBoxLayout(cbrReport);
    strip->setContentsMargins(0, 0, 0, 0);
    tbrReport = new QToolBar(cbrReport);
    tbrReport->setObjectName(QStringLiteral("tbrReport"));
    tbrReport->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Keeps exactly one of the three chart types pressed. Refresh and Exit stay outside the group
    // and are not checkable.
    auto *types = new QActionGroup(this);
    types->setExclusive(true);
    const struct {
        const char *key, *caption;
        bool type;
        char letter;   // the captions show none: an Alt key of its own, named in the tip
    } buttons[] = {{"ZZT", "柱图", true, 'Z'}, {"BT", "饼图", true, 'B'}, {"QX", "曲线", true, 'Q'},
                   {"Refresh", "刷新", false, 'R'}, {"Exit", "退出", false, 'X'}};
    for (const auto &b : buttons) {
        auto *a = new QAction(QString::fromUtf8(b.caption), tbrReport);
        a->setData(QString::fromLatin1(b.key));
        a->setObjectName(QString::fromLatin1(b.key));
        const QString alt = QStringLiteral("Alt+") + QLatin1Char(b.letter);
        a->setShortcut(QKeySequence(alt));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setToolTip(QString::fromUtf8(b.caption) + QStringLiteral(" (") + alt + QLatin1Char(')'));
        // The shortcut works only while the focus is inside a widget that owns the action. Adding
        // it to the window as well as the toolbar lets Alt+Z work from the pickers or the list
        // too.
        addAction(a);
        if (b.type) {
            a->setCheckable(true);
            types->addAction(a);
        }
        const QString key = QString::fromLatin1(b.key);
        connect(a, &QAction::triggered, this, [this, key] { tbrReport_ButtonClick(key); });
        tbrReport->addAction(a);
    }
    // setChecked does not emit triggered, so nothing is drawn at this point, when the pickers and
    // the chart do not exist yet.
    toolButton(QStringLiteral("ZZT"))->setChecked(true);
    strip->addWidget(tbrReport);

    fraDate = new QFrame(cbrReport);
    fraDate->setObjectName(QStringLiteral("fraDate"));
    auto *dates = new QHBoxLayout(fraDate);
    dates->setContentsMargins(8, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("从"), fraDate);
    dtpStart = new QDateTimeEdit(fraDate);
    Label2 = new QLabel(QStringLiteral("到"), fraDate);
    dtpEnd = new QDateTimeEdit(fraDate);
    dtpStart->setObjectName(QStringLiteral("dtpStart"));
    dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    dtpStart->setDisplayFormat(pickerFormat);
    dtpEnd->setDisplayFormat(endPickerFormat);
    for (QDateTimeEdit *p : {dtpStart, dtpEnd}) {
        // Must come before calendarWidget() is asked for, which gives nothing while the popup is
        // off or the display format has no date part.
        p->setCalendarPopup(true);
        // A date picked in the calendar, by a click or by Enter (either closes
        // it), draws again once the picker holds it.
        for (auto picked : {&QCalendarWidget::clicked, &QCalendarWidget::activated})
            connect(p->calendarWidget(), picked, this, [this] { Draw(); }, Qt::QueuedConnection);
    }
    dates->addWidget(Label1);
    dates->addWidget(dtpStart);
    dates->addWidget(Label2);
    dates->addWidget(dtpEnd);
    strip->addWidget(fraDate);
    strip->addStretch();
    outer->addWidget(cbrReport);

    picBack = new QWidget(this);
    picBack->setObjectName(QStringLiteral("picBack"));
    auto *back = new QVBoxLayout(picBack);
    back->setContentsMargins(4, 4, 4, 4);
    lblTitle = new QLabel(picBack);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont f(QStringLiteral("宋体"));
    f.setPointSizeF(26.25);
    lblTitle->setFont(f);
    lblTitle->setAlignment(Qt::AlignCenter);
    back->addWidget(lblTitle);
    MSChar = new QChartView(picBack);
    MSChar->setObjectName(QStringLiteral("MSChar"));
    MSChar->setRenderHint(QPainter::Antialiasing);
    MSChar->setMinimumHeight(150);
    back->addWidget(MSChar, 1);
    LstMomey = new QListWidget(picBack);
    LstMomey->setObjectName(QStringLiteral("LstMomey"));
    // Room for a few lines below the chart, as the chart leaves 2000 twips.
    LstMomey->setFixedHeight(90);
    back->addWidget(LstMomey);
    outer->addWidget(picBack, 1);

    layoutTitle();
    SetFormIcon(this);
    CenterForm(this);

    // The opening range: the whole of today, its first and its last second.
    const QDate today = DataEnv::instance().Conn().isOpen() ? DataEnv::instance().Conn().serverNow().date()
                                                            : QDate::currentDate();
    // Only the calendar's signals are connected to Draw, so setting the pickers here runs no
    // query.
    dtpStart->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    dtpEnd->setDateTime(QDateTime(today, QTime(23, 59, 59)));
}

// Finds a button by the key stored as its data, not by its caption; an unknown key gives nullptr.
QAction *frmAnalyGain::toolButton(const QString &key) const
{
    const auto actions = tbrReport->actions();
    for (QAction *a : actions)
        if (a->data().toString() == key)
            return a;
    return nullptr;
}

bool frmAnalyGain::piePressed() const
{
    const QAction *pie = toolButton(QStringLiteral("BT"));
    return pie && pie->isChecked();
}

// Every key but Exit ends in Draw; the three type keys first switch the chart, and Refresh keeps
// the current one.
void frmAnalyGain::tbrReport_ButtonClick(const QString &key)
{
    try {
        if (key == QLatin1String("Exit")) {
            close();
            return;
        }
        if (key == QLatin1String("ZZT") || key == QLatin1String("BT") || key == QLatin1String("QX")) {
            m_type = key == QLatin1String("ZZT") ? Bar : key == QLatin1String("BT") ? Pie : Line;
            // Brings the button into line when the method is called with a key rather than by a
            // click. gridOf looks at this button, so it has to be set before Draw.
            if (QAction *a = toolButton(key))
                a->setChecked(true);
        }
        Draw();
    } catch (const std::exception &e) {
        // Draw turns the hourglass on first, and an exception can leave it on. The error goes to
        // the log without a message box.
        SetHourglass(false);
        WriteErrLog(m_module, QStringLiteral("tbrReport_ButtonClick"), QString::fromUtf8(e.what()));
    }
}

QStringList frmAnalyGain::listLines() const
{
    QStringList out;
    for (int i = 0; i < LstMomey->count(); ++i)
        out << LstMomey->item(i)->text();
    return out;
}

void frmAnalyGain::setList(const QStringList &lines)
{
    LstMomey->clear();
    LstMomey->addItems(lines);
}

// Opens the command with the range as its two parameters, start first. On failure it logs the
// error, empties the chart and list so that no old figures stand under the new dates, shows the
// message and returns false; the caller then only has to return.
bool frmAnalyGain::query(const QString &command, const QDateTime &from, const QDateTime &to, RowSet &rows)
{
    QString error;
    try {
        rows = DataEnv::instance().open(command, {from, to});
        return true;
    } catch (const DbError &e) {
        error = e.numberAndText();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    WriteErrLog(m_module, QStringLiteral("Draw"), error);
    showChart(ChartGrid());
    LstMomey->clear();
    // Cleared before the message box, so the user does not answer it under a wait cursor.
    SetHourglass(false);
    Msg::box(error, Msg::OK, Msg::Critical, QStringLiteral("提示"));
    return false;
}

// Turns the figures the way the chart needs them. A pie takes two rows, cost and sales, with a
// slice per name; bars and lines take a row per name with two series. Three classes give a 2 by 3
// grid for pies and 3 by 2 otherwise. The cost and sale vectors must be at least as long as names.
ChartGrid frmAnalyGain::gridOf(const QStringList &names, const QVector<Money> &cost, const QVector<Money> &sale,
                               const QString &empty) const
{
    ChartGrid g;
    const int n = int(names.size());
    // With no names the grid still gets one row, labelled with the placeholder text, so the chart
    // says why it is bare.
    if (n == 0) {
        g.resize(1, 2);
        g.rowLabels = {empty};
        g.columnLabels = {CostLabel, SaleLabel};
        return g;
    }
    if (piePressed()) {
        // Resizing comes first because it discards the values; the labels and amounts are then
        // laid over the new shape.
        g.resize(2, n);
        g.rowLabels = {CostLabel, SaleLabel};
        g.columnLabels = names;
        for (int i = 0; i < n; ++i) {
            g.values[0][i] = cost.at(i);
            g.values[1][i] = sale.at(i);
        }
    } else {
        g.resize(n, 2);
        g.rowLabels = names;
        g.columnLabels = {CostLabel, SaleLabel};
        for (int i = 0; i < n; ++i) {
            g.values[i][0] = cost.at(i);
            g.values[i][1] = sale.at(i);
        }
    }
    return g;
}

void frmAnalyGain::showChart(const ChartGrid &grid)
{
    // Keeps a copy of the grid last drawn, including the empty one shown after a failed query.
    m_grid = grid;
    auto *chart = new QChart;
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignRight);
    const int rows = int(grid.rowLabels.size()), cols = int(grid.columnLabels.size());
    if (m_type == Pie) {
        // One pie per row, side by side, a slice per column; the slices say
        // what they are, the title which pie is which, left to right.
        chart->legend()->setVisible(false);
        chart->setTitle(grid.rowLabels.join(QStringLiteral("\u3000\u3000\u3000\u3000")));
        for (int r = 0; r < rows; ++r) {
            auto *pie = new QPieSeries;
            pie->setName(grid.rowLabels.at(r));
            for (int c = 0; c < cols; ++c) {
                // A slice cannot be negative, so an amount of -50 is drawn as zero while its label
                // still shows the negative figure.
                QPieSlice *s = pie->append(grid.columnLabels.at(c), std::max(0.0, shown(grid.values[r][c])));
                // Labels appear for up to 12 slices; with 13 or more they are all hidden.
                s->setLabelVisible(cols <= 12);
                s->setLabel(grid.columnLabels.at(c) + QLatin1Char(' ') + plain(grid.values[r][c]));
            }
            // One or two pies get 0.9 of the room, four get 0.45 each.
            pie->setPieSize(std::min(0.9, 0.9 * 2.0 / std::max(2, rows)));
            // Centres each pie in its equal share of the width: two pies stand at 0.25 and 0.75, a
            // single one at 0.5.
            pie->setHorizontalPosition((r + 0.5) / std::max(1, rows));
            chart->addSeries(pie);
        }
    } else if (rows > 0 && cols > 0) {
        // Reached only with at least one row and one column; an empty grid leaves a chart without
        // axes or series.
        auto *axisX = new QBarCategoryAxis;
        axisX->append(grid.rowLabels);
        auto *axisY = new QValueAxis;
        chart->addAxis(axisX, Qt::AlignBottom);
        chart->addAxis(axisY, Qt::AlignLeft);
        // Both start at zero so that the axis always includes the zero line, even when every
        // amount is well above it.
        double low = 0, high = 0;
        if (m_type == Bar) {
            auto *bars = new QBarSeries;
            for (int c = 0; c < cols; ++c) {
                auto *set = new QBarSet(grid.columnLabels.at(c));
                for (int r = 0; r < rows; ++r) {
                    const double v = shown(grid.values[r][c]);
                    *set << v;
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
                bars->append(set);
            }
            // The series has to be in the chart before it is attached to an axis, and the axes
            // were added above for the same reason.
            chart->addSeries(bars);
            bars->attachAxis(axisX);
            bars->attachAxis(axisY);
        } else {
            for (int c = 0; c < cols; ++c) {
                auto *line = new QLineSeries;
                line->setName(grid.columnLabels.at(c));
                for (int r = 0; r < rows; ++r) {
                    const double v = shown(grid.values[r][c]);
                    // The row number serves as x, since the category axis places its first
                    // category at 0, the second at 1 and so on.
                    line->append(r, v);
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
                chart->addSeries(line);
                line->attachAxis(axisX);
                line->attachAxis(axisY);
            }
        }
        // Leaves a tenth of headroom: a highest value of 200 gives 0 to 220. When all amounts are
        // zero the range becomes 0 to 1, as an axis needs some height.
        axisY->setRange(low, high > low ? high * 1.1 : low + 1);
        axisY->applyNiceNumbers();
    }
    // The view takes over the new chart but does not delete the one it replaces, so the old one is
    // freed here, after the swap.
    QChart *old = MSChar->chart();
    MSChar->setChart(chart);
    delete old;
}

void frmAnalyGain::layoutTitle()
{
    SetTitleLabel(m_title, lblTitle, true);
}

void frmAnalyGain::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Lays the title out again for each new window size.
    layoutTitle();
}

// ---------------------------------------------------------------- by class, by type

namespace {
// Three parallel lists: the same index in each belongs to one row of the result.
struct Named {
    QStringList names;
    QVector<Money> cost, sale;
};

// Keeps the order of the rows. An amount that does not convert to Money, such as a null, becomes a
// default Money.
Named named(const RowSet &rs, const QString &nameColumn, bool trim)
{
    Named n;
    for (int i = 0; i < rs.count(); ++i) {
        const QString name = rs.text(i, nameColumn);
        n.names << (trim ? name.trimmed() : name);
        n.cost << rs.value(i, QStringLiteral("CostMoney")).value<Money>();
        n.sale << rs.value(i, QStringLiteral("SaleMoney")).value<Money>();
    }
    return n;
}
}

frmAnalyGainByClass::frmAnalyGainByClass(QWidget *parent)
    : frmAnalyGain(QStringLiteral("frmAnalyGainByClass"), QStringLiteral("按分类统计销售利润"),
                   QStringLiteral("按分类统计销售分析"), QStringLiteral("yyyy-MM-dd hh:mm:ss"),
                   QStringLiteral("yyyy-MM-dd hh:mm:ss"), parent)
{
    Draw();
}

// The names are trimmed once for both the chart and the list. Each list line ends with the profit,
// worked out in Money as sales less cost: 100 sold at a cost of 80 gives 20.
void frmAnalyGainByClass::Draw()
{
    SetHourglass(true);
    RowSet rs;
    // query has already cleared the display and the hourglass when it fails, so nothing is left to
    // undo here.
    if (!query(QStringLiteral("RptAnalyMonByClass"), dtpStart->dateTime(), dtpEnd->dateTime(), rs))
        return;
    const Named n = named(rs, QStringLiteral("ClassName"), true);
    QStringList lines;
    for (int i = 0; i < n.names.size(); ++i)
        lines << n.names.at(i) + QStringLiteral("  成本：") + plain(n.cost.at(i)) + QStringLiteral(" 元 销售：")
                     + plain(n.sale.at(i)) + QStringLiteral("元 毛利：") + plain(n.sale.at(i) - n.cost.at(i))
                     + QStringLiteral(" 元");
    showChart(gridOf(n.names, n.cost, n.sale, QStringLiteral("<无类别信息>")));
    setList(lines);
    SetHourglass(false);
}

frmAnalyGainByMediType::frmAnalyGainByMediType(QWidget *parent)
    : frmAnalyGain(QStringLiteral("frmAnalyGainByMediType"), QStringLiteral("按药品类型统计销售利润"),
                   QStringLiteral("按药品类型统计销售分析"), QStringLiteral("yyyy-MM-dd hh:mm:ss"),
                   QStringLiteral("yyyy-MM-dd hh:mm:ss"), parent)
{
    Draw();
}

void frmAnalyGainByMediType::Draw()
{
    SetHourglass(true);
    RowSet rs;
    if (!query(QStringLiteral("RptAnalyMonByMediType"), dtpStart->dateTime(), dtpEnd->dateTime(), rs))
        return;
    // The chart labels a type by its trimmed name, the list line as it is stored.
    const Named n = named(rs, QStringLiteral("TypeName"), false);
    // The labels are a trimmed copy in the same order as the names, so they still match the cost
    // and sale lists by index.
    QStringList labels, lines;
    for (int i = 0; i < n.names.size(); ++i) {
        labels << n.names.at(i).trimmed();
        lines << n.names.at(i) + QStringLiteral(" 成本： ") + plain(n.cost.at(i)) + QStringLiteral(" 元\u3000销售：")
                     + plain(n.sale.at(i)) + QStringLiteral(" 元 毛利：") + plain(n.sale.at(i) - n.cost.at(i))
                     + QStringLiteral(" 元");
    }
    showChart(gridOf(labels, n.cost, n.sale, QStringLiteral("<无药品类型信息>")));
    setList(lines);
    SetHourglass(false);
}

frmAnalyGainByBatchSale::frmAnalyGainByBatchSale(QWidget *parent)
    : frmAnalyGain(QStringLiteral("frmAnalyGainByBatchSale"), QStringLiteral("批发销售分析"),
                   QStringLiteral("批发销售分析"), QStringLiteral("yyyy-MM-dd hh:mm:ss"),
                   QStringLiteral("yyyy-MM-dd hh:mm:ss"), parent)
{
    Draw();
}

// Unlike the other two, this result has its two items side by side in the columns of one row, and
// the names 零售 and 批发 are fixed here rather than read.
void frmAnalyGainByBatchSale::Draw()
{
    SetHourglass(true);
    RowSet rs;
    if (!query(QStringLiteral("RptAnalyMonByBatchSale"), dtpStart->dateTime(), dtpEnd->dateTime(), rs))
        return;
    // Checked before row 0 is read below; gridOf then supplies the placeholder row.
    if (rs.isEmpty()) {
        showChart(gridOf({}, {}, {}, QStringLiteral("<不确定信息>")));
        LstMomey->clear();
        SetHourglass(false);
        return;
    }
    // Reads from the first row only; further rows would be ignored.
    auto money = [&rs](const char *column) { return rs.value(0, QString::fromLatin1(column)).value<Money>(); };
    // Index 0 is retail and index 1 wholesale in both lists; the names given to gridOf and the two
    // list lines rely on that order.
    const QVector<Money> cost{money("CostMoney"), money("bsCostMoney")};
    const QVector<Money> sale{money("SaleMoney"), money("bsMoney")};
    showChart(gridOf({QStringLiteral("零售"), QStringLiteral("批发")}, cost, sale, QString()));
    setList({QStringLiteral("零售： 成本 ") + plain(cost[0]) + QStringLiteral("  元  销售 ") + plain(sale[0])
                 + QStringLiteral(" 元 毛利：") + plain(sale[0] - cost[0]) + QStringLiteral(" 元"),
             QStringLiteral("批发： 成本 ") + plain(cost[1]) + QStringLiteral("  元  销售 ") + plain(sale[1])
                 + QStringLiteral(" 元 毛利：") + plain(sale[1] - cost[1]) + QStringLiteral(" 元")});
    SetHourglass(false);
}

// Registers a factory under each window's name, so a window is built, and its query run, only when
// it is opened.
void frmAnalyGain::registerWindows()
{
    WindowRegistry::add(QStringLiteral("frmAnalyGainByClass"), [] { return new frmAnalyGainByClass; });
    WindowRegistry::add(QStringLiteral("frmAnalyGainByMediType"), [] { return new frmAnalyGainByMediType; });
    WindowRegistry::add(QStringLiteral("frmAnalyGainByBatchSale"), [] { return new frmAnalyGainByBatchSale; });
    WindowRegistry::add(QStringLiteral("frmAnalyGainByTime"), [] { return new frmAnalyGainByTime; });
}
