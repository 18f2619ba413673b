/*
 * Lists the branch transfers of the pickers' range, prints that list, and prints a single transfer
 * line from the grid's right-button menu. A right press reaches eventFilter, which opens the menu;
 * its action calls Mnuprint_Click, which reads the current grid row by column name and hands it to
 * FdTransBillPrint. The query depends on gShopId: for a shop other than 1000 the cost and profit
 * columns come back as zero.
 */
#include "FrmFdTransBrow.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DayRange.h"
#include "FdReportViews.h"
#include "FdSalePrint.h"
#include "FdTransBillPrint.h"
#include "FlexGrid.h"
#include "Globals.h"

#include <QDateTimeEdit>
#include <QMenu>
#include <QMouseEvent>

namespace {
const char *const PickerFormat = "yyyy-MM-dd HH:mm:ss";

bool atBranch()
{
    // An empty id counts as a branch too, so the costs stay out of the result unless the id is
    // exactly 1000.
    return gShopId != QLatin1String("1000");
}

// Row 0 holds the headings; a name that matches none gives -1, which a caller must test before
// using it as a column.
int columnOf(const FlexGrid *g, const QString &name)
{
    for (int c = 0; c < g->cols(); ++c)
        if (g->textMatrix(0, c) == name)
            return c;
    return -1;
}
}

FrmFdTransBrow::FrmFdTransBrow(QWidget *parent) : FdReportWindow(parent)
{
    setObjectName(QStringLiteral("FrmFdTransBrow"));
    for (QDateTimeEdit *p : {dtpStart, dtpEnd})
        p->setDisplayFormat(QString::fromLatin1(PickerFormat));
    MnuDb = new QMenu(QStringLiteral("分店调拨单"), this);
    MnuDb->setObjectName(QStringLiteral("MnuDb"));
    Mnuprint = MnuDb->addAction(QStringLiteral("分店调拨单打印"));
    Mnuprint->setObjectName(QStringLiteral("Mnuprint"));
    connect(Mnuprint, &QAction::triggered, this, [this] { Mnuprint_Click(); });
    // The right button shows the menu without moving the current row.
    grdData->viewport()->installEventFilter(this);
    LoadForm();
}

FrmFdTransBrow::~FrmFdTransBrow() = default;

QString FrmFdTransBrow::caption() const
{
    return QStringLiteral("分店调出报表管理");
}

ReportQueryWindow::BaseQuery FrmFdTransBrow::baseQuery(const QDateTime &, const QDateTime &) const
{
    BaseQuery q;
    // The pickers' own values, to the second, the end second whole: the range
    // is not widened to whole days.
    q.args << dtpStart->dateTime() << DayRange::afterEnd(dtpEnd->dateTime());
    // A branch does not see what the goods cost the head office.
    const QString columns = atBranch()
        ? QStringLiteral("分店调拨单号, 调拨时间, 调出分店, 调入分店, 调拨人, 分店接收标志, 药品编码, 店内码, 药品名称, 规格, "
                         "生产厂家, 单位, 调拨数量, 零售价, 零售金额, 0 AS 成本价, 0 AS 成本金额, 0 AS 利润金额, 批号, 有效期")
        : QStringLiteral("*");
    // The zeros keep the names 成本价, 成本金额 and 利润金额 in a branch's result, so a lookup by column name
    // still finds them. A column added to the view arrives by itself through the star, but must be
    // added to the branch's list by hand.
    q.sql = QStringLiteral("SELECT %1 FROM VBrowFdTrans WHERE 调拨时间 >= ? AND 调拨时间 < ?").arg(columns);
    q.orderBy = QStringLiteral("分店调拨单号 DESC");
    return q;
}

QVector<ReportQueryWindow::WidthRule> FrmFdTransBrow::widthRules() const
{
    return transferWidthRules();
}

QStringList FrmFdTransBrow::hiddenNames() const
{
    return transferHiddenNames();
}

QStringList FrmFdTransBrow::hiddenPrefixes() const
{
    return {QStringLiteral("助记符")};
}

QStringList FrmFdTransBrow::moneyColumns() const
{
    return FdReportViews::transMoney();
}

void FrmFdTransBrow::PrintReport(const QString &ShowType)
{
    // A layout of its own: the head office's room transfer list has other columns.
    const FdSalePrint::Layout layout{"", "RptFdTransForm", "分店调拨管理报表", false, "调拨管理报表"};
    const QString start = rowsStart().toString(QString::fromLatin1(PickerFormat)).trimmed();
    const QString end = rowsEnd().toString(QString::fromLatin1(PickerFormat)).trimmed();
    show(this, FdSalePrint::build(layout, recordset(), start, end, gSysPara.ShopName), ShowType);
}

void FrmFdTransBrow::Mnuprint_Click()
{
    // The current row is printed, which need not be the one under the pointer. Row 0 is the
    // heading and is refused.
    const int row = grdData->row();
    if (row < 1 || row >= grdData->rows())
        return;
    auto cell = [&](const char *name) {
        const int c = columnOf(grdData, QString::fromUtf8(name));
        return c < 0 ? QString() : grdData->textMatrix(row, c);
    };
    FdTransBillPrint::Line line;
    line.formNo = cell("分店调拨单号");
    line.mediId = cell("药品编码");
    line.batchNo = cell("批号");
    // The first ten characters are the date: 2024-03-05 14:20:00 gives 2024-03-05. Text of another
    // form gives an invalid QDate.
    line.date = QDate::fromString(cell("调拨时间").left(10), QStringLiteral("yyyy-MM-dd"));
    line.fromStore = cell("调出分店");
    line.toStore = cell("调入分店");
    line.oper = cell("调拨人");
    // The total row is no bill line.
    if (line.formNo.trimmed().isEmpty())
        return;
    FdTransBillPrint::print(this, MainConn(), line);
}

bool FrmFdTransBrow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdData->viewport() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        // popup does not wait for a choice, so the printing starts later from the action's signal;
        // returning true keeps the press from the grid.
        MnuDb->popup(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return true;
    }
    return FdReportWindow::eventFilter(watched, event);
}
