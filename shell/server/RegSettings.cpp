/*
 * Reads and writes per-user settings in an INI file through QSettings, matching names without
 * regard to case, and answers registry-style lookups from the same file. Each operation opens its
 * own QSettings object, and findKey turns the caller's names into the stored spelling before a
 * value is touched. GetRegValue reduces a key path to a section and then uses contains and read.
 */
#include "RegSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
QSettings openSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvalis"),
                     QStringLiteral("Corvalis"));
}

// Creates the file empty if needed, so that its permissions are narrowed before data goes in. The
// directory keeps the execute right because its owner cannot enter it otherwise.
void restrictToOwner(const QString &path)
{
    const QFileInfo fi(path);
    QDir().mkpath(fi.absolutePath());
    QFile::setPermissions(fi.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!fi.exists()) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.close();
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// Finds the stored spelling "Group/Key" of a name, case-insensitively.
QString findKey(QSettings &s, const QString &section, const QString &value)
{
    // Groups may differ only in case, so a group lacking the value does not end the search.
    for (const QString &g : s.childGroups()) {
        if (g.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        s.beginGroup(g);
        const QStringList keys = s.childKeys();
        // Back to the root before returning, since the result is a full "Group/Key" path.
        s.endGroup();
        for (const QString &k : keys)
            if (k.compare(value, Qt::CaseInsensitive) == 0)
                return g + QLatin1Char('/') + k;
    }
    return QString();
}
}

QString RegSettings::filePath()
{
    return openSettings().fileName();
}

QString RegSettings::read(const QString &section, const QString &value, const QString &def)
{
    QSettings s = openSettings();
    const QString key = findKey(s, section, value);
    // A value stored as empty text comes back empty, not as the default.
    return key.isEmpty() ? def : s.value(key).toString();
}

bool RegSettings::contains(const QString &section, const QString &value)
{
    QSettings s = openSettings();
    return !findKey(s, section, value).isEmpty();
}

void RegSettings::write(const QString &section, const QString &value, const QString &data)
{
    QSettings s = openSettings();
    restrictToOwner(s.fileName());
    // One removal per turn until no spelling is left: "Db/Port" and "db/PORT" both go.
    for (QString old = findKey(s, section, value); !old.isEmpty(); old = findKey(s, section, value))
        s.remove(old);
    // Write under the section's existing spelling, if any, so one section stays one group.
    QString group = section;
    // Looked up after the removal, so a group emptied by it no longer counts: if "DB" held only
    // "port", writing db/Port creates "db"; if it also held "host", the value goes under "DB".
    for (const QString &g : s.childGroups())
        if (g.compare(section, Qt::CaseInsensitive) == 0)
            group = g;
    s.setValue(group + QLatin1Char('/') + value, data);
    s.sync();
    restrictToOwner(s.fileName());
}

QString GetRegValue(const QString &rootKey, const QString &keyPath, const QString &valueName, int &type)
{
    static const QStringList roots = {
        QStringLiteral("HKEY_CLASSES_ROOT"), QStringLiteral("HKEY_CURRENT_CONFIG"),
        QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("HKEY_DYN_DATA"),
        QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("HKEY_PERFORMANCE_DATA"),
        QStringLiteral("HKEY_USERS")};
    if (!roots.contains(rootKey, Qt::CaseInsensitive))
        return QString();
    if (rootKey.compare(QStringLiteral("HKEY_CURRENT_USER"), Qt::CaseInsensitive) != 0)
        return QString();
    // The application area: "...\Corvalis\<section>".
    const QStringList parts = QString(keyPath).replace(QLatin1Char('/'), QLatin1Char('\\'))
                                  .split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts[parts.size() - 2].compare(QStringLiteral("Corvalis"), Qt::CaseInsensitive) != 0)
        return QString();
    // Tested first so that a stored empty text sets the type, while a missing value leaves it as
    // the caller had it.
    if (!RegSettings::contains(parts.last(), valueName))
        return QString();
    type = 1;   // text
    return RegSettings::read(parts.last(), valueName);
}
