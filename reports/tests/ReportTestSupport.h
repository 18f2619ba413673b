#pragma once
// What the report tests share: a report window opened over the shown main
// window, and reading a report back (its print-out as PDF text, a column of
// its grid by its header).
#include "FlexGrid.h"
#include "Globals.h"
#include "RptRender.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmReport.h"
#include "modReport.h"
#include <QDateTime>
#include <QtTest>
#include <QVariant>

#include <QProcess>
#include <QStandardPaths>

namespace ReportTestSupport {
// The session of a report test: the full edition, the store's name, the
// head office and a user holding every right.
inline void signIn(const QString &shop, const QString &userId)
{
    gVersion.Edition = 2;
    gSysPara = SysParaInfo();
    gSysPara.ShopName = shop;
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = userId;
    gCurUser.RightIndex = QString(200, QLatin1Char('1'));
}

// After a test: the main window, every registered window and the output
// hook gone.
inline void signOut()
{
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    modReport::onOutput = nullptr;
}

// The report exported to `file` and read back by pdftotext, laid out; a
// marker text when the export or the reading fails, so the comparison names it.
inline QString pdfText(const Rpt::Report &report, const QString &file)
{
    QString error;
    if (!Rpt::exportPdf(report, file, &error))
        return QStringLiteral("<no pdf: %1>").arg(error);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return QStringLiteral("<pdftotext missing: install poppler-utils>");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return QStringLiteral("<pdftotext failed: install poppler-utils>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The grid column whose header reads `header`, -1 when there is none.
inline int column(const frmReport &w, const QString &header)
{
    for (int c = 0; c < w.grdData->cols(); ++c)
        if (w.grdData->textMatrix(0, c) == header)
            return c;
    return -1;
}

// The main window at 1024x768 with its menu, built once while it stays shown.
inline frmMain *shownMain()
{
    frmMain *main = frmMain::instance();
    if (!main->isVisible()) {
        main->resize(1024, 768);
        main->SetMenu();
        main->show();
    }
    return main;
}

// The open report window of `kind`, if any.
inline frmReport *reportWindow(int kind)
{
    return qobject_cast<frmReport *>(WindowRegistry::find(QStringLiteral("ShowReport:") + QString::number(kind)));
}

// The report window of `kind` as the menu opens it.
inline frmReport *openReport(int kind)
{
    shownMain();
    ShowReport(kind);
    return reportWindow(kind);
}

// Ranges for a kind read from month and year sums (columns "from" and
// "to"): whole years and months, pieces added or taken off at either end,
// and ranges too short for the sums.
inline void addPeriodCoverRanges()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); };
    QTest::newRow("a year") << at(2025, 1, 1) << at(2025, 12, 31, 23, 59, 59);
    QTest::newRow("a year from its second second") << at(2025, 1, 1, 0, 0, 1) << at(2025, 12, 31, 23, 59, 59);
    QTest::newRow("a year less its last eleven days") << at(2025, 1, 1) << at(2025, 12, 20, 23, 59, 59);
    QTest::newRow("a month and two pieces") << at(2025, 1, 20) << at(2025, 3, 10, 23, 59, 59);
    QTest::newRow("a year and a day on each side") << at(2024, 12, 31) << at(2026, 1, 1);
    QTest::newRow("a month to its last second") << at(2025, 2, 1) << at(2025, 2, 28, 23, 59, 59);
    QTest::newRow("a day") << at(2025, 3, 10) << at(2025, 3, 10, 23, 59, 59);
}
}
