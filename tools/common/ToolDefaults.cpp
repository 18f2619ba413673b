/*
 * Supplies fallback connection values and lays them under the stored ones: localValuesOrDefaults()
 * reads the user's values first and takes a default only for a field that is empty.
 */
#include "ToolDefaults.h"
#include "AppPaths.h"
#include "IniFile.h"

// No password is built into the program: one known to every copy would open
// every server left with it.
QString ToolDefaults::defaultDbPassword()
{
    return RWIniFile::shared().ReadINI(QStringLiteral("Setup"), QStringLiteral("DefaultDbPassword"), QString(),
                                       programFile(QStringLiteral("Velmora.Ini")));
}

ConnValues ToolDefaults::defaultValues(bool remote)
{
    ConnValues v;
    v.server = QStringLiteral(".");
    v.database = QStringLiteral("Corvalis");
    v.user = QStringLiteral("postgres");
    v.password = defaultDbPassword();
    v.port = QStringLiteral("5432");
    // The values are kept as text, the timeout too; a remote set gets twice the local one.
    v.timeout = remote ? QStringLiteral("300") : QStringLiteral("150");
    return v;
}

ConnValues ToolDefaults::localValuesOrDefaults()
{
    ConnValues v = readLocalValues();
    const ConnValues d = defaultValues(false);
    // Works field by field: a stored port "5433" stays while an empty one becomes "5432". The
    // password can remain empty, since its default may be empty too.
    auto fill = [](QString &value, const QString &def) {
        if (value.isEmpty())
            value = def;
    };
    fill(v.server, d.server);
    fill(v.database, d.database);
    fill(v.user, d.user);
    fill(v.password, d.password);
    fill(v.port, d.port);
    fill(v.timeout, d.timeout);
    return v;
}
