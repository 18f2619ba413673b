#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // A folder an older version made readable by everyone is closed too;
    // not being its owner is no reason to refuse the store.
    if (QFileInfo(path).isDir()) {
        QFile::setPermissions(path, ownerOnly);
        return true;
    }
    QDir().mkpath(programFolder());
    return QDir().mkdir(path, ownerOnly);
}

QString programFile(const QString &name)
{
    return QDir(programFolder()).filePath(name);
}
