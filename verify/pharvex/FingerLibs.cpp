/*
 * Loads the template library and hands its GetTz and VerifyFingerPrint entry points to the caller.
 * A mutex lets one load run at a time, and the result is either both pointers or none.
 */
#include "FingerLibs.h"
#include "LogFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>

namespace {
QString g_folder;
}

void setFingerLibsFolder(const QString &folder)
{
    g_folder = folder;
}

bool LoadFingerprintLibs(FingerFunctions &out, QString &failure)
{
    static QMutex lock;
    const QMutexLocker guard(&lock);
    const QString folder = g_folder.isEmpty() ? QCoreApplication::applicationDirPath() : g_folder;
    // Stays loaded for the rest of the process, as the entry points are kept.
    QLibrary lib(QDir(folder).absoluteFilePath(QStringLiteral("libTessFpDll.so")));
    // Emptied first, so that no pointer or text from an earlier call survives a failure.
    out = FingerFunctions();
    failure.clear();
    if (!lib.load()) {
        LogPrintf(1, QStringLiteral("LoadFingerprintLibs: %1").arg(lib.errorString()));
        failure = QStringLiteral("Load TessFpDll.dll fail!");
        return false;
    }
    // These two are looked up only as a check; their addresses are not kept.
    const bool all = lib.resolve("GetFpVersion") && lib.resolve("GetMB3");
    out.GetTz = reinterpret_cast<decltype(out.GetTz)>(lib.resolve("GetTz"));
    out.VerifyFingerPrint = reinterpret_cast<decltype(out.VerifyFingerPrint)>(lib.resolve("VerifyFingerPrint"));
    if (!all || !out.usable()) {
        LogPrintf(1, QStringLiteral("LoadFingerprintLibs: %1").arg(lib.errorString()));
        // One pointer may have been found; clearing both makes usable() false.
        out = FingerFunctions();
        failure = QStringLiteral("Load TessFpDll.dll fail!");
        return false;
    }
    return true;
}
