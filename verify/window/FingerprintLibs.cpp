/*
 * Loads the fingerprint library at most once per process and hands out copies of its entry points.
 * The first LoadFingerprintLibs() call fills the globals under g_mutex; later calls return the
 * same outcome, even a failure, without trying again. A folder therefore has to be set before that
 * first call to have an effect on loading.
 */
#include "FingerprintLibs.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>

namespace {
QMutex g_mutex;
QString g_folder;
bool g_tried = false;
bool g_failed = false;
FingerprintEntries g_entries;
}

void setFingerprintLibraryFolder(const QString &folder)
{
    QMutexLocker lock(&g_mutex);
    g_folder = folder;
}

QString fingerprintLibraryPath()
{
    // Takes no lock, because LoadFingerprintLibs() calls this with g_mutex held and a QMutex is
    // not recursive by default.
    const QString folder = g_folder.isEmpty() ? QCoreApplication::applicationDirPath() : g_folder;
    // An absolute path, so no search path can put another library in its place.
    return QDir(folder).absoluteFilePath(QStringLiteral("libTessFpDll.so"));
}

FingerprintEntries LoadFingerprintLibs(bool *failed)
{
    QMutexLocker lock(&g_mutex);
    if (!g_tried) {
        g_tried = true;
        // Never unloaded: the entry points stay valid for the rest of the run.
        auto *lib = new QLibrary(fingerprintLibraryPath());
        if (lib->load()) {
            g_entries.GetFpVersion = reinterpret_cast<GetFpVersionFn>(lib->resolve("GetFpVersion"));
            g_entries.GetTz = reinterpret_cast<GetTzFn>(lib->resolve("GetTz"));
            g_entries.GetMB3 = reinterpret_cast<GetMB3Fn>(lib->resolve("GetMB3"));
            g_entries.VerifyFingerPrint = reinterpret_cast<VerifyFingerPrintFn>(lib->resolve("VerifyFingerPrint"));
        }
        // One missing entry point is enough to report failure, yet those that were found are still
        // returned.
        g_failed = !g_entries.GetFpVersion || !g_entries.GetTz || !g_entries.GetMB3 || !g_entries.VerifyFingerPrint;
    }
    if (failed)
        *failed = g_failed;
    return g_entries;
}

FingerprintEntries fingerprintEntries()
{
    // Does not load anything: before the first LoadFingerprintLibs() call the entries are still as
    // they were initialised.
    QMutexLocker lock(&g_mutex);
    return g_entries;
}
