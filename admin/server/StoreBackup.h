#pragma once
// Backups of the store database and the restore from one. A backup is a whole
// consistent copy: on the embedded engine the store and its audit file
// ("<database>_audit.db") copied as of one instant, on PostgreSQL the custom
// dump of the store (which holds the audit tables). It is written under a
// temporary name, closed by a checksum of everything in it, and given its
// name only when complete; no backup file is ever replaced. A restore changes
// nothing until the restored copy has been checked: it is built beside the
// store, checked whole and as a store of this program, and only then takes
// the store's place (with its audit file), the old store kept under a dated
// name. On PostgreSQL the restored database gets the old one's owner, access
// list and settings.
#include "Connection.h"

#include <QDateTime>
#include <functional>

namespace StoreBackup {
// The folder "backup" of the program folder; made (readable by its owner
// alone) when missing. Throws DbError when it cannot be made.
QString backupFolder();
QString makeBackupFolder();
// The file of a backup name: the backup folder, the name and ".Bak".
QString backupFile(const QString &name);
// The embedded store's audit file: "<database>_audit.db" in the data folder.
QString auditFile(const QString &database);

// A backup name: letters A to Z and digits only, without trailing blanks.
// Empty when the name may be used; else the message ("备份文件名不能为空！"
// or "备份文件名只能包含数字和字母！").
QString checkName(const QString &typed);

// The backup file that a typed or chosen text names: an existing file, else
// the backup folder's file of that name with ".bak" in any case. Empty when
// there is none.
QString findBackup(const QString &text);

// Why a backup name cannot be used again: a backup of that name (letter case
// aside) is listed or its file is there. Empty when it is free.
QString nameInUse(Connection &c, const QString &name);
// The listed part of that: a backup of that name, letter case aside, is listed.
QString nameInList(Connection &c, const QString &name);

// Writes a backup of the store of `c` to `file`, which must not exist (a
// backup is never replaced). The file is readable by its owner alone. Throws
// DbError; runs outside transactions. On the embedded engine the moment of the
// copy waits at most `lockWaitMs` for other writers, then gives up
// ("数据库正忙，不能备份。").
void backup(Connection &c, const QString &file, int lockWaitMs = 30000);

// What a restore came to.
enum class RestoreOutcome {
    Restored,
    NotABackup,   // damaged, of the other engine or not a store of this program
    InUse,        // other connections hold the store (retried first)
    Failed        // anything else; `error` says what
};

struct RestoreRequest {
    ConnValues store;      // the configured store database
    ConnValues admin;      // PostgreSQL: the administrator's login (ignored embedded)
    QString file;          // the backup file
    int retries = 6;       // further tries while the store is in use
    int retryWaitMs = 500;
    // Called before each further try (the window shows "重新恢复数据库，请等待.......")
    // on the thread that restores.
    std::function<void()> onRetry;
    // The time used for the dated name of the old store.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
};

// Restores the store from the backup. Every connection of this program to the
// store must be closed first. On any outcome but Restored the store is as it was.
// It waits between its tries: a window runs it on a thread of its own.
RestoreOutcome restore(const RestoreRequest &req, QString *error);

// Whether a file is a whole backup made on this engine (its trailer and
// checksum agree with its bytes).
bool isWholeBackup(const QString &file, Engine engine, QString *why = nullptr);

// The name the old store is kept under: "<database>.detached-yyyyMMdd-HHmmss".
QString detachedName(const QString &database, const QDateTime &when);

// The stores kept by restores and by the detach tool ("<database>.detached-…"),
// in name order: on the embedded engine files of the data folder (each with its
// audit file), on PostgreSQL databases of the server, read through `c`.
// Throws DbError.
QStringList keptStores(Connection &c, const ConnValues &store);
// Removes one kept store (PostgreSQL: as the administrator `admin`); false
// with the reason when it stays.
bool removeKeptStore(const ConnValues &store, const ConnValues &admin, const QString &name, QString *error);

// Tests: called with the name of each step of a backup or a restore as it is
// reached (kill tests choose their moment by it).
void setStepHook(std::function<void(const QString &step)> hook);
}
