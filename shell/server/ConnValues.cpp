/*
 * Reads a set of connection values from the settings, checks database names and timeouts, and
 * builds the description string. The values stay text as stored and are interpreted only when
 * used.
 */
#include "ConnValues.h"
#include "RegSettings.h"
#include "VbConv.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

// The limit is applied before the cast, because converting a double beyond the int range is
// undefined. Fractions are cut: 15.9 gives 15.
int ConnValues::timeoutSeconds() const
{
    const double v = leadingNumber(timeout);
    if (v <= 0)
        return 0;
    return v > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(v);
}

bool isPlainDatabaseName(const QString &name)
{
    static const QRegularExpression bad(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    // Refusing a leading dot rules out "..", and refusing both slashes keeps the name to one path
    // component.
    return !name.trimmed().isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(bad);
}

ConnValues readConnValues(const QString &prefix)
{
    const QString sec = QStringLiteral("Sysinfo");
    ConnValues v;
    v.server = RegSettings::read(sec, prefix + QStringLiteral("Server"));
    v.database = RegSettings::read(sec, prefix + QStringLiteral("DataBase"));
    v.user = RegSettings::read(sec, prefix + QStringLiteral("User"));
    v.password = RegSettings::read(sec, prefix + QStringLiteral("Pwd"));
    v.port = RegSettings::read(sec, prefix + QStringLiteral("Dk"));
    v.timeout = RegSettings::read(sec, prefix + QStringLiteral("Timeout"));
    return v;
}

QString BuildConnString(const ConnValues &v, bool withPassword)
{
    QString s = QStringLiteral("Provider = MSdatashape;UID=") + v.user + QStringLiteral(";")
                + QStringLiteral("Password=") + (withPassword ? v.password : QStringLiteral("******"))
                + QStringLiteral(";") + QStringLiteral("Driver={SQL Server};")
                + QStringLiteral("Database=") + v.database + QStringLiteral(";")
                + QStringLiteral("Server=") + v.server;
    // The port follows the host after a comma, as in "Server=db1,5432"; the embedded store has
    // none.
    if (v.server != QLatin1String("."))
        s += QLatin1Char(',') + v.port;
    return s;
}
