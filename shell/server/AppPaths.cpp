#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>

QString programFolder()
{
    const QString home = qEnvironmentVariable("CORVALIS_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString dataFolder()
{
    return QDir(programFolder()).filePath(QStringLiteral("data"));
}

QString programFile(const QString &name)
{
    return QDir(programFolder()).filePath(name);
}
