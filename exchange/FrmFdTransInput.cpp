/*
 * Sets up a report window that reads transfer lines from VBrowFdTransInput by the picked times.
 * The constructor prepares the pickers and ends with LoadForm; baseQuery, widthRules and
 * moneyColumns supply the statement, column widths and money columns, and PrintReport turns the
 * rows already read into a print-out.
 */
#include "FrmFdTransInput.h"
#include "DayRange.h"
#include "FdReportViews.h"
#include "FdSalePrint.h"
#include "Globals.h"

#include <QDateTimeEdit>

namespace {
const char *const PickerFormat = "yyyy-MM-dd HH:mm:ss";
}

FrmFdTransInput::FrmFdTransInput(QWidget *parent) : FdReportWindow(parent)
{
    setObjectName(QStringLiteral("FrmFdTransInput"));
    // The display format also decides which parts can be edited, so hours, minutes and seconds
    // must be in it for the query's precision.
    for (QDateTimeEdit *p : {dtpStart, dtpEnd})
        p->setDisplayFormat(QString::fromLatin1(PickerFormat));
    LoadForm();
}

FrmFdTransInput::~FrmFdTransInput() = default;

QString FrmFdTransInput::caption() const
{
    return QStringLiteral("分店调入报表管理");
}

ReportQueryWindow::BaseQuery FrmFdTransInput::baseQuery(const QDateTime &, const QDateTime &) const
{
    BaseQuery q;
    // The pickers' own values, the end second whole: the range is not widened
    // to whole days.
    q.sql = QStringLiteral("SELECT * FROM VBrowFdTransInput WHERE 调入时间 >= ? AND 调入时间 < ?");
    // The upper bound is exclusive: with the bare picker value, a line taken in at exactly the end
    // second would drop out.
    q.args << dtpStart->dateTime() << DayRange::afterEnd(dtpEnd->dateTime());
    q.orderBy = QStringLiteral("分店调拨单号 DESC");
    return q;
}

QVector<ReportQueryWindow::WidthRule> FrmFdTransInput::widthRules() const
{
    return {{{QStringLiteral("分店确认单号"), QStringLiteral("分店调拨单号")}, 1600},
            {{QStringLiteral("目的库房")}, 1000},
            {{QStringLiteral("药品编号"), QStringLiteral("药品名称")}, 1300},
            {{QStringLiteral("单位")}, 500},
            {{QStringLiteral("数量"), QStringLiteral("批号")}, 1200},
            {{QStringLiteral("调拨时间")}, 1600}};
}

QStringList FrmFdTransInput::moneyColumns() const
{
    return FdReportViews::transInputMoney();
}

void FrmFdTransInput::PrintReport(const QString &ShowType)
{
    const FdSalePrint::Layout layout{"", "RptFdTransInPut", "分店调入报表", false};
    // The printed range comes from rowsStart and rowsEnd, since the pickers may have been moved
    // after the rows were read.
    const QString start = rowsStart().toString(QString::fromLatin1(PickerFormat)).trimmed();
    const QString end = rowsEnd().toString(QString::fromLatin1(PickerFormat)).trimmed();
    show(this, FdSalePrint::build(layout, recordset(), start, end, gSysPara.ShopName), ShowType);
}
