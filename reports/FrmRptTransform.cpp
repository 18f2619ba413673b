#include "FrmRptTransform.h"
#include "Connection.h"
#include "ErrLog.h"
#include "FrmRptFormatStyle.h"
#include "Globals.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "RptTransformServer.h"
#include "WindowRegistry.h"

#include <QDateTimeEdit>

#include <algorithm>
#include <exception>

std::function<void(const Rpt::Report &, const QString &)> FrmRptTransform::onReport;

namespace {
const QString Module = QStringLiteral("FrmRptTransform");
const QString Caption = QStringLiteral("调拨管理报表");
const char *const RangeFormat = "yyyy-MM-dd hh:mm:ss";
}

FrmRptTransform::FrmRptTransform(QWidget *parent) : ReportQueryWindow(parent)
{
    setObjectName(QStringLiteral("FrmRptTransform"));
    LoadForm();
}

void FrmRptTransform::registerWindow()
{
    WindowRegistry::add(QStringLiteral("FrmRptTransform"), [] { return new FrmRptTransform; });
}

QString FrmRptTransform::caption() const
{
    return Caption;
}

ReportQueryWindow::BaseQuery FrmRptTransform::baseQuery(const QDateTime &start, const QDateTime &end) const
{
    // Whole days on both roads (刷新 and a filter alike): the times the
    // pickers show never cut a line off.
    BaseQuery q;
    q.sql = QStringLiteral("SELECT * FROM vTransFind WHERE TransTime >= ? AND TransTime < ?");
    q.args << QDateTime(start.date(), QTime(0, 0, 0)) << QDateTime(end.date().addDays(1), QTime(0, 0, 0));
    q.orderBy = QStringLiteral("TransTime, ") + Dialect::quoteIdent(QStringLiteral("调拨单号"));
    return q;
}

ReportQueryWindow::BaseQuery FrmRptTransform::filteredQuery(const QDateTime &start, const QDateTime &end,
                                                           const QString &condition,
                                                           const QVariantList &conditionArgs) const
{
    // "含有" on 药品名称 asks the drug table first: the same test on the same
    // name of each drug, so the same lines, but the engines no longer look
    // up the drug of every line of the range before they can test it. The
    // placeholder stays where it was, its value bound as before.
    const QString name = QStringLiteral("药品名称");
    FilterTerm term;
    term.field = name;
    term.relation = Contains;
    QVariantList unused;
    const QString onLine = filterCondition({term}, unused);
    const QString onDrug = Dialect::quoteIdent(QStringLiteral("药品编号"))
        + QStringLiteral(" IN (SELECT MediID FROM (SELECT MediID, MediName AS ") + Dialect::quoteIdent(name)
        + QStringLiteral(" FROM MediInfo) AS d WHERE ") + onLine + QLatin1Char(')');
    QString c = condition;
    c.replace(onLine, onDrug);
    return ReportQueryWindow::filteredQuery(start, end, c, conditionArgs);
}

QVector<ReportQueryWindow::WidthRule> FrmRptTransform::widthRules() const
{
    return {
        {{QStringLiteral("调拨单号")}, 1300},
        {{QStringLiteral("源库房"), QStringLiteral("目的库房")}, 1000},
        {{QStringLiteral("药品编号"), QStringLiteral("药品名称")}, 1300},
        {{QStringLiteral("单位")}, 500},
        {{QStringLiteral("数量"), QStringLiteral("批号")}, 1200},
        {{QStringLiteral("调拨时间")}, 1600},
        {{QStringLiteral("药品助记符1"), QStringLiteral("药品助记符2"), QStringLiteral("药品助记符3")}, 0},
    };
}

QStringList FrmRptTransform::hiddenNames() const
{
    return {QStringLiteral("UNITNAME"), QStringLiteral("CLSNAME"),   QStringLiteral("FACNAME"),
            QStringLiteral("FROMSTOCKID"), QStringLiteral("TOSTOCKID"), QStringLiteral("UNITID"),
            QStringLiteral("TRANSTIME")};
}

QStringList FrmRptTransform::fieldsLeftOut() const
{
    // The range's own column: 调拨时间 offers the same moment as text.
    return ReportQueryWindow::fieldsLeftOut() << QStringLiteral("TRANSTIME");
}

QStringList FrmRptTransform::hiddenPrefixes() const
{
    return {QStringLiteral("助记符")};
}

QStringList FrmRptTransform::moneyColumns() const
{
    return {QStringLiteral("数量"), QStringLiteral("成本价"), QStringLiteral("零售价")};
}

Rpt::Report FrmRptTransform::buildReport() const
{
    Rpt::Report report = Rpt::Report::fromResource(QStringLiteral("RptTransForm"));
    const QString name = RptTransformServer::layoutName();
    Rpt::Control &shop = report.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(name, &report.section(QStringLiteral("Section4")),
                                    &report.section(QStringLiteral("Section2")),
                                    &report.section(QStringLiteral("Section1")), &shop,
                                    &report.control(QStringLiteral("LblRptFoot")), nullptr, nullptr,
                                    &report.control(QStringLiteral("LblRptShowSoft")), goPaper, rowHeight);
    // The rows in the order the grid shows them (a sort reorders the rows read
    // as well), quantities and prices as their exact figures.
    report.data = Rpt::DataSource::fromRowSetExact(recordset());
    report.tag = name;
    report.caption = Caption;
    shop.caption = gSysPara.ShopName + Caption;
    const int titleWidth = static_cast<int>(RptTitleWidth(shop.caption, shop.font.size));
    shop.left = std::max(0, (width - titleWidth) / 2);
    // The range the rows were queried for: its whole days.
    const QDateTime from(rowsStart().date(), QTime(0, 0, 0));
    const QDateTime to(rowsEnd().date(), QTime(23, 59, 59));
    report.control(QStringLiteral("lblCondition")).caption = QStringLiteral("查询条件：从")
        + from.toString(QString::fromLatin1(RangeFormat)).trimmed() + QStringLiteral(" 到")
        + to.toString(QString::fromLatin1(RangeFormat)).trimmed();
    report.windowMaximised = true;
    return report;
}

void FrmRptTransform::PrintReport(const QString &ShowType)
{
    Rpt::Report report;
    try {
        report = buildReport();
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
