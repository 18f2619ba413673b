#pragma once
// What the report tests share to read a report back: its print-out as PDF
// text and a column of a report window's grid by its header.
#include "FlexGrid.h"
#include "RptRender.h"
#include "frmReport.h"

#include <QProcess>
#include <QStandardPaths>

namespace ReportTestSupport {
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
}
