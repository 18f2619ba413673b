#include "BaseInfoTestSupport.h"

#include <QProcess>

QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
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
