#include "FrmFdSale.h"
#include "DayRange.h"
#include "ErrLog.h"
#include "FdSalePrint.h"
#include "FdSaleViews.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "ReportFilter.h"
#include "RptModel.h"
#include "RptRender.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

std::function<void(const Rpt::Report &, const QString &)> FrmFdSale::onReport;

// One information kind: its tree node and its statement. `select` and
// `groupBy` are empty for the kinds that list the view's rows as they are;
// `filteredColumns` names the columns a filtered result shows where they
// differ from the unfiltered ones.
struct FrmFdSale::Kind {
    const char *key;
    const char *text;
    const char *view;
    const char *from;       // the column the range starts on
    const char *to;         // the column the range ends on
    const char *select;
    const char *groupBy;
    const char *filteredColumns;
    const char *orderBy;
    const char *lossType;   // 操作类型 of the loss kinds
    const char *extraMoney; // computed columns that hold stored counts, "|"-separated
};

namespace {
const QString Module = QStringLiteral("FrmFdSale");
const char *const PickerFormat = "yyyy-MM-dd HH:mm:ss";
// The tree takes 3000 twips beside the grid.
const int TreeWidth = 200;

// The margin expressions are placed where a select list says %M, the
// quantity in the drug's base unit, summed in smallest units, where it says %B.
// Rows group by the store's id (分店编号) beside its name: two stores may
// share a name.
const char *const DrugProfit =
    "分店名称, 药品编码, 店内码, 柜组, 药品名称, 规格, 生产厂家, 单位, %B AS 销售数量, "
    "CAST(SUM(销售成本) AS BIGINT) AS 销售成本, 零售毛利率, CAST(SUM(销售金额) AS BIGINT) AS 销售金额, "
    "CAST(SUM(销售利润) AS BIGINT) AS 销售利润, %M AS 毛利率";
// A filtered result shows 零售毛利率 before the sums.
const char *const DrugProfitFiltered =
    "分店名称, 药品编码, 店内码, 柜组, 药品名称, 规格, 生产厂家, 零售毛利率, 单位, 销售数量, 销售成本, 销售金额, 销售利润, "
    "毛利率";
const char *const DrugProfitGroup =
    "分店编号, 分店名称, 药品编码, 店内码, 柜组, 药品名称, 规格, 生产厂家, 零售毛利率, 单位, minperbase";
const char *const SalerProfit =
    "分店名称, 销售员, CAST(SUM(销售成本) AS BIGINT) AS 销售成本, CAST(SUM(销售金额) AS BIGINT) AS 销售金额, "
    "CAST(SUM(销售利润) AS BIGINT) AS 销售利润, %M AS 毛利率";
const char *const Commission =
    "分店名称, 销售员编号, 销售员, 药品编码, 店内码, 药品名称, 规格, 生产厂家, 单位, 提成, "
    "CAST(SUM(数量) AS BIGINT) AS 销售数量, CAST(SUM(提成金额) AS BIGINT) AS 提成金额";
const char *const CommissionGroup =
    "分店编号, 分店名称, 销售员编号, 销售员, 药品编码, 店内码, 药品名称, 规格, 生产厂家, 单位, 提成";
// A filtered commission detail shows no 销售员编号.
const char *const CommissionFiltered = "分店名称, 销售员, 药品编码, 店内码, 药品名称, 规格, 生产厂家, 单位, 提成, 销售数量, 提成金额";
const char *const ProfitShare =
    "分店编号, 分店名称, 销售员编号, 销售员, 药品编码, 店内码, 药品名称, 规格, 生产厂家, 单位, "
    "%B AS 销售数量, CAST(SUM(成本金额) AS BIGINT) AS 成本金额, "
    "CAST(SUM(销售金额) AS BIGINT) AS 销售金额, CAST(SUM(销售金额 - 成本金额) AS BIGINT) AS 利润金额, "
    "CAST(SUM(提成金额) AS BIGINT) AS 提成金额";
const char *const ProfitShareGroup =
    "分店编号, 分店名称, 销售员编号, 销售员, 药品编码, 店内码, 药品名称, 规格, 生产厂家, 单位, minperbase";
const char *const MemberDetail =
    "会员编号, 会员姓名, 分店名称, 销售时间, 药品名称, 店内码, 药品零销价, 数量, 药品金额, 实付金额, 找零金额, 折扣率, "
    "折扣金额, 抹零金额";

// The 19 kinds, in the order of the tree.
const FrmFdSale::Kind Kinds[] = {
    {"S", "药品零售信息", "VBRowSaleByDetailByfd", "销售时间", "销售时间", "", "", nullptr, "", "", ""},
    {"T", "药品零退信息", "VBRowSaleThByDetailbyFd", "退货时间", "退货时间", "", "", nullptr, "", "", ""},
    {"BS", "药品报损信息", "VbBrowFdLoss", "创建时间", "创建时间", "", "", nullptr, "", "报损处理", ""},
    {"SY", "药品升溢信息", "VbBrowFdLoss", "创建时间", "创建时间", "", "", nullptr, "", "升溢处理", ""},
    {"SL", "分店库存结算信息", "VBRowFdStockJs", "上次结算时间", "本次结算时间", "", "", nullptr, "", "", ""},
    {"D", "分店日结算信息", "VBRowFdDayJs", "上次结算时间", "本次结算时间", "", "", nullptr, "", "", ""},
    {"U", "收银员结算信息", "VBRowFdUserJs", "开始结算时间", "本次结算时间", "", "", nullptr, "", "", ""},
    {"K", "日库存变动信息", "VBRowDayStockTrans", "调拨时间", "调拨时间", "", "", nullptr, "", "", ""},
    {"Xl", "药品销售利润信息", "VBrowFdSaleGain", "saletime", "saletime", DrugProfit, DrugProfitGroup,
     DrugProfitFiltered, "", "", ""},
    {"XlY", "营业员销售利润信息", "VBrowFdSaleGainBySaler", "saletime", "saletime", SalerProfit,
     "分店编号, 分店名称, 销售员", nullptr, "分店名称", "", ""},
    {"LC", "销售员提成明细信息", "VBrowFdSaleDecut", "saletime", "saletime", Commission, CommissionGroup,
     CommissionFiltered, "", "", "销售数量"},
    {"LCHZ", "销售员提成汇总信息", "VBrowFdSaleDecut", "saletime", "saletime",
     "分店名称, 销售员编号, 销售员, CAST(SUM(提成金额) AS BIGINT) AS 提成金额", "分店编号, 分店名称, 销售员编号, 销售员",
     nullptr, "", "", ""},
    {"TCBL", "按药品利润比例提成报表", "VBrowSalerSaleMoney", "saletime", "saletime", ProfitShare, ProfitShareGroup,
     nullptr, "分店编号, 销售员编号, 药品编码", "", "利润金额"},
    {"YDHZ", "分店店销售汇总信息", "VBrowFdSaleHZGain", "saletime", "saletime",
     "分店名称, CAST(SUM(销售成本) AS BIGINT) AS 销售成本, CAST(SUM(销售金额) AS BIGINT) AS 销售金额, "
     "CAST(SUM(销售利润) AS BIGINT) AS 销售利润, %Q AS 毛利率",
     "分店编号, 分店名称", nullptr, "", "", "毛利率"},
    {"YS", "会员销售汇总信息", "VBRowHYSaleHZ", "销售时间", "销售时间",
     "会员编号, 会员姓名, 当前积分, 分店名称, CAST(SUM(销售金额) AS BIGINT) AS 销售金额",
     "会员编号, 会员姓名, 分店编号, 分店名称, 当前积分", nullptr, "", "", ""},
    // Every line as it is: a grouping would fold two equal lines of one bill
    // (two batches of a drug) into one and lose an amount.
    {"YSZ", "会员销售明细信息", "VBRowHYSaleDetail", "销售时间", "销售时间", MemberDetail, "", nullptr, "", "", ""},
    {"YZZ", "会员赠品汇总信息", "VBRowHYpresentHZ", "赠品时间", "赠品时间", "", "", nullptr, "", "", ""},
    {"YZM", "会员赠品明细信息", "VBRowHYpresentDetail", "赠品时间", "赠品时间", "", "", nullptr, "", "", ""},
    {"JMMx", "加盟店调拨明细信息", "VBrowJmdDetail", "调拨时间", "调拨时间", "", "", nullptr, "", "", ""},
};

struct TreeNode {
    const char *key;
    const char *text;
    const char *parent;
};

const TreeNode Tree[] = {
    {"F", "分店销售管理", ""},          {"H", "药品销售信息", "F"},      {"S", "药品零售信息", "H"},
    {"T", "药品零退信息", "H"},         {"A", "分店损溢管理", "F"},      {"BS", "药品报损信息", "A"},
    {"SY", "药品升溢信息", "A"},        {"J", "药店结算信息", "F"},      {"SL", "分店库存结算信息", "J"},
    {"D", "分店日结算信息", "J"},       {"U", "收银员结算信息", "J"},    {"B", "库存信息", "F"},
    {"K", "日库存变动信息", "B"},       {"L", "药店利润信息", "F"},      {"Xl", "药品销售利润信息", "L"},
    {"XlY", "营业员销售利润信息", "L"}, {"LC", "销售员提成明细信息", "L"}, {"LCHZ", "销售员提成汇总信息", "L"},
    {"TCBL", "按药品利润比例提成报表", "L"}, {"YDHZ", "分店店销售汇总信息", "L"}, {"Y", "会员信息", "F"},
    {"YS", "会员销售汇总信息", "Y"},    {"YSZ", "会员销售明细信息", "Y"}, {"YZZ", "会员赠品汇总信息", "Y"},
    {"YZM", "会员赠品明细信息", "Y"},   {"JM", "加盟店调拨", "F"},       {"JMMx", "加盟店调拨明细信息", "JM"},
};

// The kind of a node text; nullptr for the root and the group nodes.
const FrmFdSale::Kind *kindOf(const QString &text)
{
    for (const FrmFdSale::Kind &k : Kinds)
        if (text == QString::fromUtf8(k.text))
            return &k;
    return nullptr;
}

QStringList splitNames(const char *text)
{
    QStringList out;
    for (const QString &s : QString::fromUtf8(text).split(QLatin1Char('|'), Qt::SkipEmptyParts))
        out << s.trimmed();
    return out;
}
}

FrmFdSale::FrmFdSale(QWidget *parent) : ReportQueryWindow(parent)
{
    setObjectName(QStringLiteral("FrmFdSale"));

    // The tree stands left of the grid, below the tool bar strip.
    TvwInfo = new QTreeWidget(this);
    TvwInfo->setObjectName(QStringLiteral("TvwInfo"));
    TvwInfo->setHeaderHidden(true);
    TvwInfo->setFixedWidth(TreeWidth);
    TvwInfo->setExpandsOnDoubleClick(false);
    if (auto *outer = qobject_cast<QVBoxLayout *>(layout())) {
        const int at = outer->indexOf(grdData);
        outer->removeWidget(grdData);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(TvwInfo);
        row->addWidget(grdData, 1);
        outer->insertLayout(at, row, 1);
    }
    connect(TvwInfo, &QTreeWidget::itemDoubleClicked, this, [this] { TvwInfo_DblClick(); });

    addToolButton(QStringLiteral("Init"), QStringLiteral("导出"), QStringLiteral("Preview"));

    // The range queries nothing until 刷新 or a double-click on a kind.
    for (QDateTimeEdit *p : {dtpStart, dtpEnd}) {
        p->setDisplayFormat(QString::fromLatin1(PickerFormat));
        if (QCalendarWidget *cal = p->calendarWidget())
            disconnect(cal, nullptr, this, nullptr);
    }

    LoadForm();
    buildTree();
}

void FrmFdSale::showEvent(QShowEvent *e)
{
    ReportQueryWindow::showEvent(e);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The window opens maximised in the work area, once the frame has placed it.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        QTimer::singleShot(0, sub, [sub] { sub->showMaximized(); });
}

FrmFdSale::~FrmFdSale() = default;

QString FrmFdSale::caption() const
{
    return QStringLiteral("分店销售管理");
}

void FrmFdSale::buildTree()
{
    TvwInfo->clear();
    QHash<QString, QTreeWidgetItem *> byKey;
    for (const TreeNode &n : Tree) {
        const QString key = QString::fromUtf8(n.key);
        QTreeWidgetItem *parent = byKey.value(QString::fromUtf8(n.parent));
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TvwInfo);
        item->setText(0, QString::fromUtf8(n.text));
        item->setData(0, Qt::UserRole, key);
        byKey.insert(key, item);
    }
    TvwInfo->expandItem(byKey.value(QStringLiteral("F")));
    TvwInfo->expandItem(byKey.value(QStringLiteral("H")));
    TvwInfo->setCurrentItem(byKey.value(QStringLiteral("S")));
}

QTreeWidgetItem *FrmFdSale::node(const QString &key) const
{
    QTreeWidgetItemIterator it(TvwInfo);
    for (; *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key)
            return *it;
    return nullptr;
}

void FrmFdSale::selectNode(const QString &key)
{
    if (QTreeWidgetItem *item = node(key))
        TvwInfo->setCurrentItem(item);
}

const FrmFdSale::Kind *FrmFdSale::selectedKind() const
{
    const QTreeWidgetItem *item = TvwInfo->currentItem();
    return item ? kindOf(item->text(0)) : nullptr;
}

// The kind whose statement runs now: the one RefreshData is querying, else
// (a filter) the kind of the rows shown, whose columns the field list offers.
const FrmFdSale::Kind *FrmFdSale::statementKind() const
{
    return m_refreshKind ? m_refreshKind : m_shownKind;
}

void FrmFdSale::TvwInfo_DblClick()
{
    if (!selectedKind())
        Msg::info(QStringLiteral("请重新选择子信息！"));
    RefreshData();
}

bool FrmFdSale::RefreshData()
{
    gReportFilter.clear();
    const Kind *kind = selectedKind();
    if (!kind) {
        // The root and the group nodes carry no query: the rows shown stay.
        ResetFilter();
        FillFieldList();
        return true;
    }
    m_refreshKind = kind;
    bool ok = false;
    try {
        ok = ReportQueryWindow::RefreshData();
    } catch (...) {
        m_refreshKind = nullptr;
        throw;
    }
    m_refreshKind = nullptr;
    if (ok) {
        m_shownKind = kind;
        FillFieldList();
        showBaseQuantities();
    }
    return ok;
}

void FrmFdSale::cmdField_Click()
{
    ReportQueryWindow::cmdField_Click();
    showBaseQuantities();
}

void FrmFdSale::showBaseQuantities()
{
    const Kind *kind = m_shownKind;
    if (!kind || !QString::fromUtf8(kind->select).contains(QLatin1String("%B")))
        return;
    const RowSet &rs = recordset();
    const int k = rs.columnIndex(QStringLiteral("销售数量"));
    if (k < 0 || rs.count() + 2 > grdData->rows())
        return;
    // Two decimals at least, as the other figures; up to four where the
    // quantity has them.
    const auto decimals = [](const Money &q) {
        const QString plain = q.toPlainString();
        const qsizetype point = plain.indexOf(QLatin1Char('.'));
        return point < 0 ? 2 : std::clamp(int(plain.size() - point - 1), 2, 4);
    };
    Money total;
    for (int r = 0; r < rs.count(); ++r) {
        const QVariant v = rs.value(r, k);
        const Money q = v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>() : Money::fromStored(v);
        grdData->setCellMoney(r + 1, k + 1, q, decimals(q));
        total += q;
    }
    grdData->setCellMoney(rs.count() + 1, k + 1, total, decimals(total));
}

ReportQueryWindow::BaseQuery FrmFdSale::baseQuery(const QDateTime &, const QDateTime &) const
{
    const Kind *kind = statementKind();
    if (!kind)
        return {};
    // The pickers' own values, times included: the range is the user's, to the
    // second, its end second whole.
    BaseQuery q;
    q.args << dtpStart->dateTime() << DayRange::afterEnd(dtpEnd->dateTime());
    QString select = QString::fromUtf8(kind->select);
    select.replace(QStringLiteral("%M"), FdSaleViews::marginSql(QStringLiteral("SUM(销售利润)"), QStringLiteral("SUM(销售金额)")));
    select.replace(QStringLiteral("%Q"), FdSaleViews::quotientSql(QStringLiteral("SUM(销售利润)"), QStringLiteral("SUM(销售金额)")));
    select.replace(QStringLiteral("%B"), FdSaleViews::baseQuantitySql(QStringLiteral("SUM(minqty)"), QStringLiteral("minperbase")));
    q.sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= ? AND %4 < ?")
                .arg(select.isEmpty() ? QStringLiteral("*") : select, QString::fromUtf8(kind->view),
                     QString::fromUtf8(kind->from), QString::fromUtf8(kind->to));
    if (*kind->lossType) {
        q.sql += QStringLiteral(" AND 操作类型 = ?");
        q.args << QString::fromUtf8(kind->lossType);
    }
    if (*kind->groupBy)
        q.sql += QStringLiteral(" GROUP BY ") + QString::fromUtf8(kind->groupBy);
    q.orderBy = QString::fromUtf8(kind->orderBy);
    return q;
}

ReportQueryWindow::BaseQuery FrmFdSale::filteredQuery(const QDateTime &start, const QDateTime &end,
                                                      const QString &condition, const QVariantList &conditionArgs) const
{
    const Kind *kind = statementKind();
    if (!kind || !kind->filteredColumns)
        return ReportQueryWindow::filteredQuery(start, end, condition, conditionArgs);
    // The condition applies to the result's columns, as everywhere; only the
    // columns shown differ.
    BaseQuery q = baseQuery(start, end);
    q.sql = QStringLiteral("SELECT %1 FROM (%2) AS q WHERE (%3)")
                .arg(QString::fromUtf8(kind->filteredColumns), q.sql, condition);
    q.args += conditionArgs;
    return q;
}

QStringList FrmFdSale::moneyColumns() const
{
    const Kind *kind = statementKind();
    if (!kind)
        return {};
    return FdSaleViews::moneyColumns(QString::fromUtf8(kind->view)) + splitNames(kind->extraMoney);
}

bool FrmFdSale::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in a picker queries nothing here.
    if ((watched == dtpStart || watched == dtpEnd) && event->type() == QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    return ReportQueryWindow::eventFilter(watched, event);
}

void FrmFdSale::toolButtonClick(const QString &key)
{
    // Errors of the tool bar are not the user's business.
    try {
        if (key == QLatin1String("Init")) {
            ExportToExcel(recordset());
        } else if (key == QLatin1String("Preview") || key == QLatin1String("Print")) {
            PrintReport(key);
        } else if (key == QLatin1String("Refresh")) {
            RefreshData();
        } else if (key == QLatin1String("Exit")) {
            close();
        }
    } catch (const std::exception &) {
    }
}

void FrmFdSale::PrintReport(const QString &ShowType)
{
    const QTreeWidgetItem *item = TvwInfo->currentItem();
    const FdSalePrint::Layout *layout = item ? FdSalePrint::layoutOf(item->text(0)) : nullptr;
    // The layout names the rows: rows of another kind (the losses with the
    // overflows selected) are not printed under its title.
    if (!layout || !m_shownKind || kindOf(item->text(0)) != m_shownKind)
        return;
    Rpt::Report report;
    try {
        // The range the rows were read for, by its dates only.
        report = FdSalePrint::build(*layout, recordset(), rowsStart().date().toString(QStringLiteral("yyyy-MM-dd")),
                                    rowsEnd().date().toString(QStringLiteral("yyyy-MM-dd")), gSysPara.ShopName);
    } catch (const std::exception &e) {
        // Nothing is shown or printed; the reason goes to the error log.
        WriteErrLog(Module, QStringLiteral("PrintReport"), QString::fromUtf8(e.what()));
        return;
    }
    if (onReport) {
        onReport(report, ShowType);
        return;
    }
    if (ShowType == QLatin1String("Preview"))
        Rpt::preview(report, false, this);
    else
        Rpt::printOut(report, false, this);
}
