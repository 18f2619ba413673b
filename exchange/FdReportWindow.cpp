/*
 * Gives the branch report windows their shared behaviour on top of ReportQueryWindow: an export
 * button, a maximised first showing, routing of tool bar keys and one exit for print-outs. A
 * derived window's PrintReport is expected to end in the static show(), which hands the report to
 * the onReport hook if one is set and otherwise previews or prints it. The two transfer lists at
 * the end are plain data for derived windows.
 */
#include "FdReportWindow.h"
#include "RptModel.h"
#include "RptRender.h"
#include "modFunction.h"

#include <QMdiSubWindow>
#include <QTimer>

#include <exception>

std::function<void(const Rpt::Report &, const QString &)> FdReportWindow::onReport;

FdReportWindow::FdReportWindow(QWidget *parent) : ReportQueryWindow(parent)
{
    addToolButton(QStringLiteral("Init"), QStringLiteral("导出"), QStringLiteral("Preview"));
}

void FdReportWindow::showEvent(QShowEvent *e)
{
    ReportQueryWindow::showEvent(e);
    if (m_shownOnce)
        return;
    // Set on the first showing only, so a window the user has since restored to a smaller size is
    // not maximised again when it is hidden and shown. The zero timer waits for the event loop,
    // and naming sub as its context drops the call if the subwindow is destroyed first.
    m_shownOnce = true;
    setWindowState(windowState() | Qt::WindowMaximized);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        QTimer::singleShot(0, sub, [sub] { sub->showMaximized(); });
}

void FdReportWindow::toolButtonClick(const QString &key)
{
    // Errors of the tool bar are not the user's business.
    try {
        // A key that matches none of these does nothing.
        if (key == QLatin1String("Init"))
            ExportToExcel(recordset());
        else if (key == QLatin1String("Preview") || key == QLatin1String("Print"))
            PrintReport(key);
        else if (key == QLatin1String("Refresh"))
            RefreshData();
        else if (key == QLatin1String("Exit"))
            close();
    } catch (const std::exception &) {
    }
}

void FdReportWindow::show(QWidget *parent, const Rpt::Report &report, const QString &showType)
{
    if (onReport) {
        onReport(report, showType);
        return;
    }
    if (showType == QLatin1String("Preview"))
        Rpt::preview(report, false, parent);
    else
        Rpt::printOut(report, false, parent);
}

QVector<ReportQueryWindow::WidthRule> FdReportWindow::transferWidthRules()
{
    return {{{QStringLiteral("分店调拨单号")}, 1600},
            {{QStringLiteral("源库房"), QStringLiteral("目的库房")}, 1000},
            {{QStringLiteral("药品编号"), QStringLiteral("药品名称")}, 1300},
            {{QStringLiteral("单位")}, 500},
            {{QStringLiteral("数量"), QStringLiteral("批号")}, 1200},
            {{QStringLiteral("调拨时间")}, 1600},
            {{QStringLiteral("药品助记符1"), QStringLiteral("药品助记符2"), QStringLiteral("药品助记符3")}, 0},
            {{QStringLiteral("生产厂家")}, 2000}};
}

QStringList FdReportWindow::transferHiddenNames()
{
    return {QStringLiteral("UNITNAME"),    QStringLiteral("CLSNAME"),   QStringLiteral("FACNAME"),
            QStringLiteral("FROMSTOCKID"), QStringLiteral("TOSTOCKID"), QStringLiteral("UNITID")};
}
