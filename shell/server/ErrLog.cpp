#include "ErrLog.h"
#include "AppPaths.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

void WriteErrLog(const QString &module, const QString &routine, const QString &errText,
                 const QStringList *dbErrors)
{
    try {
        // The log can hold statement texts with customers' data: its owner
        // alone may read it, also when an older version made it readable.
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QFile f(programFile(QStringLiteral("Error.txt")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append, ownerOnly))
            return;
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther;
        if ((f.permissions() & others) != QFileDevice::Permissions())
            f.setPermissions(ownerOnly);
        const QString crlf = QStringLiteral("\r\n");
        QString e;
        e += QStringLiteral("------")
             + QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)
             + QString(58, QLatin1Char('-')) + crlf;
        e += QStringLiteral("程序错误提示：         模块名：  ") + module + QLatin1Char('\\') + routine + crlf;
        e += QStringLiteral("     ") + errText + crlf;
        if (dbErrors && !dbErrors->isEmpty()) {
            e += QStringLiteral("数据库错误提示： ") + crlf;
            for (const QString &d : *dbErrors)
                e += QStringLiteral("     ") + d + crlf;
        }
        e += QStringLiteral("\r") + crlf;
        f.write(e.toUtf8());
    } catch (...) {
        // The error log must never become an error of its own.
    }
}
