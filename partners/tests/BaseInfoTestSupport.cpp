/*
 * Opens master-data lists by caption and reads PDF and xlsx contents back through the external
 * programs pdftotext and unzip, waiting at most 30 seconds for each.
 */
#include "BaseInfoTestSupport.h"
#include "WindowRegistry.h"
#include "frmBaseInfo.h"

#include <QProcess>

frmBaseInfo *openList(const QString &caption)
{
    return qobject_cast<frmBaseInfo *>(WindowRegistry::open(QStringLiteral("frmBaseInfo:") + caption));
}

QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // If the program cannot be started, the text comes back empty.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString xlsxPart(const QString &file, const QString &part)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, part});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
