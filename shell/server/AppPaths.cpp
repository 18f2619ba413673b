#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

bool makeDataFolder()
{
    const QString path = dataFolder();
    if (QFileInfo(path).isDir())
        return true;
    QDir().mkpath(programFolder());
    return QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString programFile(const QString &name)
{
    return QDir(programFolder()).filePath(name);
}
