/*
 * Puts a pass-through SQLite file-system layer in front of the default one, and makes chosen log
 * syncs and store opens return I/O errors. install() has to run before the connections concerned
 * are opened, because SQLite picks the layer at open time. Calls arrive through the wrapper's
 * method table and go on to the real file, which lives in the same allocation right behind the
 * wrapper. failNextSyncs() sets the count that xSync uses up and the store name that both xSync
 * and xOpen compare. The counts are atomic and the name is under a mutex, so a test can arm faults
 * while other threads use the store.
 */
#include "WalSyncFault.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QMutex>

#include <atomic>
#include <cstring>

namespace {
// Null until install() has run, which also makes it the sign that the layer is in place.
sqlite3_vfs *g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;
// Counts down with each failed sync; at 0 the syncs reach the real file again.
std::atomic<int> g_toFail{0};
std::atomic<int> g_failed{0};
std::atomic<bool> g_failOpens{false};
QMutex g_onlyLock;
QByteArray g_only;   // the one store whose log fails, empty for every store

// base must stay the first member: SQLite knows only the sqlite3_file pointer, and self() casts
// that back to File. real() is the memory directly after this struct, so it exists only because
// install() asks for the extra room in szOsFile.
struct File {
    sqlite3_file base;
    bool wal;
    const char *name;   // valid until the file is closed
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

File *self(sqlite3_file *f) { return reinterpret_cast<File *>(f); }
const sqlite3_io_methods *realOf(sqlite3_file *f) { return self(f)->real()->pMethods; }

// Matches the log by the store's whole name: with "/data/a.db" armed, "/data/a.db-wal" is chosen
// and "/data/b.db-wal" is not. With no store armed, even a null name is chosen.
bool chosen(const char *name)
{
    const QMutexLocker lock(&g_onlyLock);
    return g_only.isEmpty() || (name && g_only + "-wal" == name);
}

int xClose(sqlite3_file *f) { return realOf(f)->xClose(self(f)->real()); }
int xRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return realOf(f)->xRead(self(f)->real(), b, n, o); }
int xWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o) { return realOf(f)->xWrite(self(f)->real(), b, n, o); }
int xTruncate(sqlite3_file *f, sqlite3_int64 s) { return realOf(f)->xTruncate(self(f)->real(), s); }
int xSync(sqlite3_file *f, int flags)
{
    // Syncs of the main database file and of rollback journals are never failed, nor do they use
    // up the count.
    if (self(f)->wal && chosen(self(f)->name)) {
        int left = g_toFail.load();
        while (left > 0) {
            // A failed exchange reloads left, so two threads cannot both take the last failure.
            // With a count of 1, one sync fails, and the other sees 0, leaves the loop and syncs
            // for real.
            if (g_toFail.compare_exchange_weak(left, left - 1)) {
                ++g_failed;
                return SQLITE_IOERR_FSYNC;
            }
        }
    }
    return realOf(f)->xSync(self(f)->real(), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *s) { return realOf(f)->xFileSize(self(f)->real(), s); }
int xLock(sqlite3_file *f, int l) { return realOf(f)->xLock(self(f)->real(), l); }
int xUnlock(sqlite3_file *f, int l) { return realOf(f)->xUnlock(self(f)->real(), l); }
int xCheckReservedLock(sqlite3_file *f, int *r) { return realOf(f)->xCheckReservedLock(self(f)->real(), r); }
int xFileControl(sqlite3_file *f, int op, void *a) { return realOf(f)->xFileControl(self(f)->real(), op, a); }
int xSectorSize(sqlite3_file *f) { return realOf(f)->xSectorSize(self(f)->real()); }
int xDeviceCharacteristics(sqlite3_file *f) { return realOf(f)->xDeviceCharacteristics(self(f)->real()); }
int xShmMap(sqlite3_file *f, int i, int sz, int ext, void volatile **p) { return realOf(f)->xShmMap(self(f)->real(), i, sz, ext, p); }
int xShmLock(sqlite3_file *f, int o, int n, int fl) { return realOf(f)->xShmLock(self(f)->real(), o, n, fl); }
void xShmBarrier(sqlite3_file *f) { realOf(f)->xShmBarrier(self(f)->real()); }
int xShmUnmap(sqlite3_file *f, int d) { return realOf(f)->xShmUnmap(self(f)->real(), d); }
int xFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return realOf(f)->xFetch(self(f)->real(), o, n, p); }
int xUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p) { return realOf(f)->xUnfetch(self(f)->real(), o, p); }

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    File *file = self(f);
    file->wal = (flags & SQLITE_OPEN_WAL) != 0;
    file->name = name;
    // SQLite calls xClose on a file whose pMethods is set, even after a failed open. Clearing it
    // first means the refusal below leaves nothing to close.
    file->base.pMethods = nullptr;
    // Only the main database file is refused, by its exact name. Unlike in chosen(), an empty
    // g_only here refuses nothing.
    if (g_failOpens && name && (flags & SQLITE_OPEN_MAIN_DB)) {
        const QMutexLocker lock(&g_onlyLock);
        if (!g_only.isEmpty() && g_only == name)
            return SQLITE_IOERR;
    }
    const int rc = g_real->xOpen(g_real, name, file->real(), flags, outFlags);
    // Tests the real file's methods and not rc: if a failed open still set them, the wrapper needs
    // its own so that xClose reaches the real file.
    if (file->real()->pMethods) {
        // The layer offers what the real file offers, no more.
        g_methods.iVersion = file->real()->pMethods->iVersion;
        file->base.pMethods = &g_methods;
    }
    return rc;
}

int xDelete(sqlite3_vfs *, const char *n, int s) { return g_real->xDelete(g_real, n, s); }
int xAccess(sqlite3_vfs *, const char *n, int fl, int *r) { return g_real->xAccess(g_real, n, fl, r); }
int xFullPathname(sqlite3_vfs *, const char *n, int sz, char *out) { return g_real->xFullPathname(g_real, n, sz, out); }
void *xDlOpen(sqlite3_vfs *, const char *n) { return g_real->xDlOpen(g_real, n); }
void xDlError(sqlite3_vfs *, int n, char *m) { g_real->xDlError(g_real, n, m); }
void (*xDlSym(sqlite3_vfs *, void *h, const char *s))(void) { return g_real->xDlSym(g_real, h, s); }
void xDlClose(sqlite3_vfs *, void *h) { g_real->xDlClose(g_real, h); }
int xRandomness(sqlite3_vfs *, int n, char *out) { return g_real->xRandomness(g_real, n, out); }
int xSleep(sqlite3_vfs *, int us) { return g_real->xSleep(g_real, us); }
int xCurrentTime(sqlite3_vfs *, double *t) { return g_real->xCurrentTime(g_real, t); }
int xGetLastError(sqlite3_vfs *, int n, char *m) { return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, m) : 0; }
int xCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *t) { return g_real->xCurrentTimeInt64(g_real, t); }
}

void WalSyncFault::install()
{
    // A second run would find this layer as the default and forward its calls to itself without
    // end.
    if (g_real)
        return;
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    // Filled by position, so the order must follow sqlite3_io_methods. Version 3 is the one that
    // includes xFetch and xUnfetch.
    g_methods = sqlite3_io_methods{3,       xClose,     xRead,     xWrite,      xTruncate,  xSync,
                                   xFileSize, xLock,    xUnlock,   xCheckReservedLock, xFileControl, xSectorSize,
                                   xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch};
    std::memset(&g_vfs, 0, sizeof g_vfs);
    // Version 2 ends with xCurrentTimeInt64, the last method set below.
    g_vfs.iVersion = 2;
    // SQLite allocates this many bytes per file. If File takes 24 bytes and the real file 120, it
    // reserves 144, and real() starts at byte 24.
    g_vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "walsyncfault";
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xDelete;
    g_vfs.xAccess = xAccess;
    g_vfs.xFullPathname = xFullPathname;
    g_vfs.xDlOpen = xDlOpen;
    g_vfs.xDlError = xDlError;
    g_vfs.xDlSym = xDlSym;
    g_vfs.xDlClose = xDlClose;
    g_vfs.xRandomness = xRandomness;
    g_vfs.xSleep = xSleep;
    g_vfs.xCurrentTime = xCurrentTime;
    g_vfs.xGetLastError = xGetLastError;
    g_vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(&g_vfs, 1);
}

void WalSyncFault::failNextSyncs(int count, const QString &storeFile)
{
    {
        const QMutexLocker lock(&g_onlyLock);
        g_only = QFile::encodeName(storeFile);
    }
    // Cleared before the count is armed, so a sync that fails at once on another thread is not
    // wiped from the tally.
    g_failed = 0;
    g_toFail = count;
}

void WalSyncFault::failOpens(bool on)
{
    g_failOpens = on;
}

int WalSyncFault::failedSyncs()
{
    return g_failed.load();
}
