#include "StoreBackup.h"
#include "AppPaths.h"
#include "DbError.h"
#include "Migrations.h"
#include "SqliteHandle.h"
#include "StoreSwap.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using StoreBackup::RestoreOutcome;

namespace {
const int ToolTimeoutMs = 30 * 60 * 1000;

std::function<void(const QString &)> &stepHook()
{
    static std::function<void(const QString &)> h;
    return h;
}

void step(const QString &name)
{
    if (stepHook())
        stepHook()(name);
}

void syncPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A new empty file readable by its owner alone; an old one of the name goes first.
void createPrivateFile(const QString &path)
{
    QFile::remove(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd < 0)
        throw DbError(QStringLiteral("不能建立文件 %1：%2").arg(QFileInfo(path).fileName(),
                                                               QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
}

// Renames over the target in one step, then makes the rename durable.
void replaceFile(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw DbError(QStringLiteral("不能改名为 %1：%2").arg(QFileInfo(to).fileName(),
                                                           QString::fromLocal8Bit(std::strerror(errno))));
    syncPath(QFileInfo(to).absolutePath());
}

// Gives a finished file its name, which must be free: an existing backup is
// never replaced, even by another workstation's backup of the same name.
void linkNew(const QString &from, const QString &to)
{
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int e = errno;
        throw DbError(e == EEXIST ? QStringLiteral("备份文件 %1 已经存在，不能覆盖。").arg(QFileInfo(to).fileName())
                                  : QStringLiteral("不能建立文件 %1：%2")
                                        .arg(QFileInfo(to).fileName(), QString::fromLocal8Bit(std::strerror(e))));
    }
    QFile::remove(from);
    syncPath(QFileInfo(to).absolutePath());
}

// libpq's connection-string quoting: the value goes in whole, whatever it holds.
QString conninfoValue(const QString &v)
{
    QString s = v;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Runs a PostgreSQL client tool with its login in the child's environment
// only; the password never appears on a command line.
bool runTool(const QString &program, const QStringList &args, const ConnValues &login, QString *error)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), login.server);
    if (!login.port.trimmed().isEmpty())
        env.insert(QStringLiteral("PGPORT"), login.port.trimmed());
    else
        env.remove(QStringLiteral("PGPORT"));
    env.insert(QStringLiteral("PGUSER"), login.user);
    env.insert(QStringLiteral("PGPASSWORD"), login.password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("30"));
    env.remove(QStringLiteral("PGDATABASE"));
    env.remove(QStringLiteral("PGSERVICE"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(30000)) {
        *error = QStringLiteral("不能运行 %1：%2").arg(program, p.errorString());
        return false;
    }
    if (!p.waitForFinished(ToolTimeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        *error = QStringLiteral("%1 超时。").arg(program);
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (error->isEmpty())
            *error = QStringLiteral("%1 失败（%2）。").arg(program).arg(p.exitCode());
        return false;
    }
    return true;
}

// A store of this program that it can use: the version record is there and no
// newer than the program. The migration runs and is undone, so a store that it
// would refuse at start-up is refused here.
bool isOwnStore(Connection &c, QString *why)
{
    try {
        if (!c.scalar(QStringLiteral("SELECT Version FROM SchemaVersion WHERE Subsystem = ?"), {QStringLiteral("shell")})
                 .isValid()) {
            *why = QStringLiteral("不是本系统的数据库备份。");
            return false;
        }
        c.begin();
        try {
            Migrations::apply(c);
        } catch (...) {
            c.rollback();
            throw;
        }
        c.rollback();
        return true;
    } catch (const DbError &e) {
        *why = e.text();
        return false;
    }
}

QString storeFile(const QString &database)
{
    return QDir(dataFolder()).filePath(database + QStringLiteral(".db"));
}

const QString Suffixes[] = {QStringLiteral("-wal"), QStringLiteral("-journal"), QStringLiteral("-shm")};

void removeWithCompanions(const QString &file)
{
    QFile::remove(file);
    for (const QString &s : Suffixes)
        QFile::remove(file + s);
}

// A backup ends in a trailer: a mark, the engine it was made on, the length
// of the copy before it and the copy's SHA-256. A file cut short, with bytes
// changed or of the other engine is known as such before anything is restored.
// The first mark's copy is the store alone; the second's is a list of parts
// (the embedded store and its audit file), checked together as one.
const QByteArray TrailerMark = QByteArrayLiteral("CORVALIS-BACKUP1");
const QByteArray PartsTrailerMark = QByteArrayLiteral("CORVALIS-BACKUP2");
const QByteArray PartsMark = QByteArrayLiteral("CVPARTS1");
const int TrailerSize = 16 + 8 + 8 + 32;
const QString StorePart = QStringLiteral("store");
const QString AuditPart = QStringLiteral("audit");

QByteArray engineTag(Engine e)
{
    return e == Engine::Sqlite ? QByteArrayLiteral("SQLITE\0\0") : QByteArrayLiteral("PGDUMP\0\0");
}

void putNumber(QByteArray &out, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

quint64 number(const QByteArray &in, qsizetype at, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(in.at(at + i));
    return v;
}

void appendTrailer(const QString &file, Engine e, const QByteArray &mark)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        throw DbError(QStringLiteral("不能写备份文件：%1").arg(f.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        throw DbError(QStringLiteral("不能读取备份文件：%1").arg(f.errorString()));
    const qint64 length = f.size();
    QByteArray trailer = mark + engineTag(e);
    putNumber(trailer, quint64(length), 8);
    trailer.append(hash.result());
    f.seek(length);
    if (f.write(trailer) != trailer.size() || !f.flush())
        throw DbError(QStringLiteral("不能写备份文件：%1").arg(f.errorString()));
    ::fsync(f.handle());
}

// Copies the checked body of a backup to a new private file (only checks it
// without one); false (with the reason) when the backup is not whole or not
// of this engine. `parts` tells whether the body is a list of parts.
bool extractBody(const QString &from, Engine e, const QString &to, QString *why, bool *parts = nullptr)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return false;
    }
    const qint64 size = in.size();
    if (size < TrailerSize) {
        *why = QStringLiteral("备份文件不完整。");
        return false;
    }
    in.seek(size - TrailerSize);
    const QByteArray trailer = in.read(TrailerSize);
    const qint64 length = qint64(number(trailer, 24, 8));
    const bool listed = trailer.startsWith(PartsTrailerMark);
    if ((!trailer.startsWith(TrailerMark) && !listed) || length != size - TrailerSize) {
        *why = QStringLiteral("备份文件不完整。");
        return false;
    }
    if (trailer.mid(16, 8) != engineTag(e)) {
        *why = QStringLiteral("备份文件属于另一种数据库。");
        return false;
    }
    if (parts)
        *parts = listed;
    QFile out(to);
    if (!to.isEmpty()) {
        createPrivateFile(to);
        if (!out.open(QIODevice::WriteOnly))
            throw DbError(QStringLiteral("不能复制备份文件：%1").arg(out.errorString()));
    }
    in.seek(0);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 left = length;
    while (left > 0) {
        const QByteArray buf = in.read(std::min<qint64>(left, 1 << 20));
        if (buf.isEmpty())
            throw DbError(QStringLiteral("不能读取备份文件：%1").arg(in.errorString()));
        hash.addData(buf);
        if (out.isOpen() && out.write(buf) != buf.size())
            throw DbError(QStringLiteral("不能复制备份文件：%1").arg(out.errorString()));
        left -= buf.size();
    }
    if (hash.result() != trailer.right(32)) {
        *why = QStringLiteral("备份文件已被改动。");
        return false;
    }
    if (out.isOpen()) {
        out.flush();
        ::fsync(out.handle());
    }
    return true;
}

// Writes the parts' list and then each part's file into `to` (a new private file).
void writeParts(const QString &to, const QList<QPair<QString, QString>> &parts)
{
    QByteArray head = PartsMark;
    putNumber(head, quint64(parts.size()), 4);
    for (const auto &[name, file] : parts) {
        const QByteArray n = name.toUtf8();
        putNumber(head, quint64(n.size()), 2);
        head += n;
        putNumber(head, quint64(QFileInfo(file).size()), 8);
    }
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append) || out.write(head) != head.size())
        throw DbError(QStringLiteral("不能写备份文件：%1").arg(out.errorString()));
    for (const auto &[name, file] : parts) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw DbError(QStringLiteral("不能读取数据库副本：%1").arg(in.errorString()));
        for (;;) {
            const QByteArray buf = in.read(1 << 20);
            if (buf.isEmpty())
                break;
            if (out.write(buf) != buf.size())
                throw DbError(QStringLiteral("不能写备份文件：%1").arg(out.errorString()));
        }
    }
    if (!out.flush())
        throw DbError(QStringLiteral("不能写备份文件：%1").arg(out.errorString()));
}

// Splits a checked list of parts into one new private file per part named in
// `files`; a part not named is skipped. False when the list does not hold
// together or lacks the store.
bool readParts(const QString &body, const QHash<QString, QString> &files, QStringList *found, QString *why)
{
    QFile in(body);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return false;
    }
    const qint64 total = in.size();
    const auto broken = [why] {
        *why = QStringLiteral("备份文件的内容不完整。");
        return false;
    };
    QByteArray head = in.read(12);
    if (head.size() != 12 || !head.startsWith(PartsMark))
        return broken();
    const quint64 count = number(head, 8, 4);
    if (count < 1 || count > 16)
        return broken();
    QList<QPair<QString, qint64>> parts;
    qint64 at = 12;
    for (quint64 i = 0; i < count; ++i) {
        const QByteArray len = in.read(2);
        if (len.size() != 2)
            return broken();
        const qint64 n = qint64(number(len, 0, 2));
        const QByteArray name = in.read(n);
        const QByteArray size = in.read(8);
        if (name.size() != n || size.size() != 8)
            return broken();
        parts.append({QString::fromUtf8(name), qint64(number(size, 0, 8))});
        at += 2 + n + 8;
    }
    qint64 sum = at;
    for (const auto &p : parts)
        sum += p.second;
    if (sum != total || parts.isEmpty() || parts.first().first != StorePart)
        return broken();
    for (const auto &[name, size] : parts) {
        const QString target = files.value(name);
        QFile out(target);
        if (!target.isEmpty()) {
            createPrivateFile(target);
            if (!out.open(QIODevice::WriteOnly))
                throw DbError(QStringLiteral("不能复制备份文件：%1").arg(out.errorString()));
            *found << name;
        }
        qint64 left = size;
        while (left > 0) {
            const QByteArray buf = in.read(std::min<qint64>(left, 1 << 20));
            if (buf.isEmpty())
                return broken();
            if (out.isOpen() && out.write(buf) != buf.size())
                throw DbError(QStringLiteral("不能复制备份文件：%1").arg(out.errorString()));
            left -= buf.size();
        }
        if (out.isOpen()) {
            out.flush();
            ::fsync(out.handle());
        }
    }
    return true;
}

// Copies the database that `from` reads, as its open read transaction sees
// it, page by page into a new file.
void copySnapshot(const QSqlDatabase &from, const QString &to)
{
    sqlite3 *src = sqliteHandle(from);
    if (!src)
        throw DbError(QStringLiteral("不能复制数据库。"));
    // An empty file is an empty database: made first, its owner's alone.
    createPrivateFile(to);
    sqlite3 *dest = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(to).constData(), &dest, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup *b = sqlite3_backup_init(dest, "main", src, "main");
        if (!b) {
            rc = sqlite3_errcode(dest);
        } else {
            rc = sqlite3_backup_step(b, -1);
            const int fin = sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = fin;
        }
    }
    const QString why = dest ? QString::fromUtf8(sqlite3_errmsg(dest)) : QString();
    sqlite3_close(dest);
    if (rc != SQLITE_OK) {
        QFile::remove(to);
        throw DbError(QStringLiteral("不能复制数据库：%1").arg(why));
    }
    syncPath(to);
}

// A connection of our own to one file of the data folder, gone at the end.
class FileConnection {
public:
    FileConnection(const QString &file, int busyMs)
        : m_name(QStringLiteral("backup-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
        m_open = db.open();
    }
    ~FileConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    FileConnection(const FileConnection &) = delete;
    FileConnection &operator=(const FileConnection &) = delete;
    bool isOpen() const { return m_open; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    // Runs statements; false at the first that fails.
    bool exec(std::initializer_list<const char *> sql)
    {
        QSqlQuery q(db());
        for (const char *s : sql) {
            if (!q.exec(QString::fromLatin1(s)))
                return false;
            while (q.next()) {
            }
        }
        return true;
    }
    // Leaving WAL mode folds the log into the file, and only succeeds when no
    // other connection has the file open.
    bool fold()
    {
        QSqlQuery q(db());
        return m_open && q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) && q.next()
               && q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
    }

private:
    QString m_name;
    bool m_open = false;
};

// A write lock on one database file, through a connection of its own. Taken
// with a wait only while no other lock of the backup is held; otherwise tried
// once.
class WriteLock {
public:
    WriteLock(const QString &file, const QDeadlineTimer &until) : m_file(file, 0), m_until(until)
    {
        if (sqlite3 *h = sqliteHandle(m_file.db()))
            sqlite3_busy_handler(h, &WriteLock::busy, this);
    }
    ~WriteLock() { release(); }
    bool isOpen() const { return m_file.isOpen(); }
    bool take(bool wait)
    {
        m_wait = wait;
        QSqlQuery q(m_file.db());
        m_held = m_file.isOpen() && q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        m_wait = false;
        bool numeric = false;
        const int rc = q.lastError().nativeErrorCode().toInt(&numeric) & 0xff;
        m_refused = !m_held && !(numeric && (rc == SQLITE_BUSY || rc == SQLITE_LOCKED));
        return m_held;
    }
    // The last take failed for another reason than another writer.
    bool refused() const { return m_refused; }
    void release()
    {
        if (m_held)
            m_file.exec({"ROLLBACK"});
        m_held = false;
    }

private:
    static int busy(void *self, int)
    {
        auto *l = static_cast<WriteLock *>(self);
        if (!l->m_wait || l->m_until.hasExpired())
            return 0;
        step(QStringLiteral("backup:lock-wait"));
        sqlite3_sleep(10);
        return 1;
    }
    FileConnection m_file;
    QDeadlineTimer m_until;
    bool m_wait = false;
    bool m_held = false;
    bool m_refused = false;
};

// The embedded store and its audit file as of one instant: both write locks
// are taken for a moment, read transactions started on both, the locks let
// go, and each file copied as its read transaction sees it. No sale's bill or
// audit is half in the copy, and the counters wait only for that moment.
// A sale holds the store's lock while it waits for the audit file's, so the
// backup never waits while it holds either: it waits for one with nothing
// held and only tries the other; when that one is taken it lets go and waits
// for that one instead, until its time is up.
void backupEmbedded(Connection &c, const QString &part, int lockWaitMs)
{
    const QString db = c.values().database;
    const QString store = QDir(dataFolder()).filePath(db + QStringLiteral(".db"));
    const QString audit = StoreBackup::auditFile(db);
    const bool withAudit = QFileInfo::exists(audit);
    const QString storeCopy = part + QStringLiteral(".store"), auditCopy = part + QStringLiteral(".audit");
    struct Remove {
        QStringList files;
        ~Remove()
        {
            for (const QString &f : files)
                removeWithCompanions(f);
        }
    } remove{{storeCopy, auditCopy}};
    {
        const QDeadlineTimer until(lockWaitMs);
        // Readers that never wait: they start only while both locks are held.
        FileConnection storeReader(store, 0);
        WriteLock storeLock(store, until);
        std::unique_ptr<FileConnection> auditReader;
        std::unique_ptr<WriteLock> auditLock;
        if (withAudit) {
            auditReader = std::make_unique<FileConnection>(audit, 0);
            auditLock = std::make_unique<WriteLock>(audit, until);
        }
        if (!storeReader.isOpen() || !storeLock.isOpen()
            || (withAudit && (!auditReader->isOpen() || !auditLock->isOpen())))
            throw DbError(QStringLiteral("不能打开数据库文件。"));
        bool waitForAudit = withAudit;
        for (;;) {
            WriteLock *first = waitForAudit ? auditLock.get() : &storeLock;
            WriteLock *second = withAudit ? (waitForAudit ? &storeLock : auditLock.get()) : nullptr;
            bool ok = first->take(true);
            if (!ok && first->refused())
                throw DbError(QStringLiteral("不能锁定数据库文件，不能备份。"));
            if (ok && second && !second->take(false)) {
                ok = false;
                waitForAudit = !waitForAudit;
            }
            ok = ok && storeReader.exec({"BEGIN", "SELECT COUNT(*) FROM sqlite_master"});
            ok = ok && (!withAudit || auditReader->exec({"BEGIN", "SELECT COUNT(*) FROM sqlite_master"}));
            storeLock.release();
            if (auditLock)
                auditLock->release();
            if (ok)
                break;
            storeReader.exec({"ROLLBACK"});
            if (auditReader)
                auditReader->exec({"ROLLBACK"});
            if (until.hasExpired())
                throw DbError(QStringLiteral("数据库正忙，不能备份。"));
            sqlite3_sleep(10);
        }
        step(QStringLiteral("backup:snapshot"));
        copySnapshot(storeReader.db(), storeCopy);
        if (withAudit)
            copySnapshot(auditReader->db(), auditCopy);
    }
    step(QStringLiteral("backup:copied"));
    QList<QPair<QString, QString>> parts{{StorePart, storeCopy}};
    if (withAudit)
        parts.append({AuditPart, auditCopy});
    writeParts(part, parts);
}

// Checks a restored database file whole and, for the store, as a store of
// this program; then folds its log into it, so nothing travels beside it.
bool checkFile(const ConnValues &values, const QString &file, bool isStore, QString *why)
{
    bool good = false;
    if (isStore) {
        Connection chk(QStringLiteral("restore-check"));
        good = chk.open(values, why);
        if (good) {
            try {
                const RowSet rs = chk.query(QStringLiteral("PRAGMA integrity_check"));
                good = rs.count() == 1 && rs.value(0, 0).toString() == QLatin1String("ok");
                if (!good)
                    *why = rs.count() ? rs.value(0, 0).toString() : QString();
            } catch (const DbError &e) {
                good = false;
                *why = e.text();
            }
        }
        if (good)
            good = isOwnStore(chk, why);
        chk.close();
    } else {
        FileConnection chk(file, 2000);
        QSqlQuery q(chk.db());
        good = chk.isOpen() && q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next()
               && q.value(0).toString() == QLatin1String("ok");
        if (!good)
            *why = QStringLiteral("审核数据文件已损坏。");
    }
    if (!good)
        return false;
    FileConnection fold(file, 2000);
    if (!fold.fold() || QFileInfo::exists(file + QStringLiteral("-wal"))) {
        *why = QStringLiteral("不能整理恢复的数据库文件。");
        return false;
    }
    syncPath(file);
    return true;
}

// The embedded store: the checked copies (the store and its audit file) take
// the names of the old ones, which are kept under the dated name by hard
// links, through a plan carried out whole even after a kill (StoreSwap). The
// store and its audit file are always both the old or both the restored ones.
RestoreOutcome restoreEmbedded(const StoreBackup::RestoreRequest &req, QString *error)
{
    const QString db = req.store.database;
    if (!isPlainDatabaseName(db)) {
        *error = QStringLiteral("数据库名称无效：%1").arg(db);
        return RestoreOutcome::Failed;
    }
    // A restore cut short before is finished first.
    StoreSwap::finish(db);
    if (QFileInfo::exists(StoreSwap::planFile(db))) {
        *error = QStringLiteral("上次的数据恢复没有完成，不能移动数据库文件。");
        return RestoreOutcome::Failed;
    }
    const QString work = db + QStringLiteral("-restoring");
    const QString workFile = storeFile(work);
    const QString workAudit = StoreBackup::auditFile(work);
    const QString body = workFile + QStringLiteral(".body");
    const QString target = storeFile(db);
    const QString targetAudit = StoreBackup::auditFile(db);
    const auto cleanUp = [&] {
        removeWithCompanions(workFile);
        removeWithCompanions(workAudit);
        QFile::remove(body);
    };
    cleanUp();
    // Old backups hold the store alone: the audit file then stays as it is.
    bool parts = false;
    bool withAudit = false;
    try {
        if (!extractBody(req.file, Engine::Sqlite, body, error, &parts)) {
            cleanUp();
            return RestoreOutcome::NotABackup;
        }
        if (parts) {
            QStringList found;
            if (!readParts(body, {{StorePart, workFile}, {AuditPart, workAudit}}, &found, error)) {
                cleanUp();
                return RestoreOutcome::NotABackup;
            }
            withAudit = found.contains(AuditPart);
            QFile::remove(body);
        } else {
            replaceFile(body, workFile);
        }
    } catch (const DbError &e) {
        cleanUp();
        *error = e.text();
        return RestoreOutcome::Failed;
    }
    step(QStringLiteral("restore:extracted"));

    // Checked whole and as a store of this program before anything else moves.
    {
        ConnValues v = req.store;
        v.database = work;
        QString why;
        if (!checkFile(v, workFile, true, &why) || (withAudit && !checkFile(v, workAudit, false, &why))) {
            cleanUp();
            *error = why;
            return RestoreOutcome::NotABackup;
        }
    }
    step(QStringLiteral("restore:checked"));

    RestoreOutcome outcome = RestoreOutcome::InUse;
    bool pending = false;
    for (int attempt = 0; attempt <= req.retries && outcome == RestoreOutcome::InUse; ++attempt) {
        if (attempt > 0) {
            if (req.onRetry)
                req.onRetry();
            step(QStringLiteral("restore:retry"));
            QThread::msleep(static_cast<unsigned long>(req.retryWaitMs));
        }
        QList<StoreSwap::Step> steps;
        QString dated = StoreBackup::detachedName(db, req.clock());
        for (int n = 2; QFileInfo::exists(storeFile(dated)) || QFileInfo::exists(StoreBackup::auditFile(dated)); ++n)
            dated = StoreBackup::detachedName(db, req.clock()) + QStringLiteral("-%1").arg(n);
        const bool hadStore = QFileInfo::exists(target);
        const bool hadAudit = parts && QFileInfo::exists(targetAudit);
        // Both old files locked, each with its log folded in: nobody reads or
        // writes them until they have been set aside. A file another program
        // holds open cannot be folded: the store is in use.
        std::unique_ptr<FileConnection> oldStore, oldAudit;
        bool alone = true;
        if (hadStore) {
            oldStore = std::make_unique<FileConnection>(target, 2000);
            alone = oldStore->fold() && oldStore->exec({"BEGIN EXCLUSIVE"});
        }
        if (alone && hadAudit) {
            oldAudit = std::make_unique<FileConnection>(targetAudit, 2000);
            alone = oldAudit->fold() && oldAudit->exec({"BEGIN EXCLUSIVE"});
        }
        if (!alone)
            continue;
        step(QStringLiteral("restore:locked"));
        QString failure;
        for (const QString &f : {target, targetAudit})
            if (QFileInfo::exists(f + QStringLiteral("-wal")) || QFileInfo::exists(f + QStringLiteral("-journal")))
                failure = QStringLiteral("数据库日志文件仍在使用。");
        QStringList kept;
        const auto keep = [&](const QString &from, const QString &to) {
            if (!failure.isEmpty())
                return;
            if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
                failure = QStringLiteral("不能保留原数据库 %1：%2")
                              .arg(QFileInfo(to).fileName(), QString::fromLocal8Bit(std::strerror(errno)));
            else
                kept << to;
        };
        if (hadStore)
            keep(target, storeFile(dated));
        if (hadAudit)
            keep(targetAudit, StoreBackup::auditFile(dated));
        if (failure.isEmpty()) {
            step(QStringLiteral("restore:kept"));
            const QString auditName = QFileInfo(targetAudit).fileName();
            if (withAudit)
                steps.append({StoreSwap::Step::Move, QFileInfo(workAudit).fileName(), auditName});
            else if (hadAudit)
                // The backup was made before any audit: none goes with it.
                steps.append({StoreSwap::Step::Drop, QFileInfo(StoreBackup::auditFile(dated)).fileName(), auditName});
            steps.append({StoreSwap::Step::Move, QFileInfo(workFile).fileName(), QFileInfo(target).fileName()});
            bool planned = false;
            if (StoreSwap::run(db, steps, &failure, &planned,
                               [](const QString &what) { step(QStringLiteral("restore:") + what); }))
                outcome = RestoreOutcome::Restored;
            else if (planned) {
                // Half done: the plan stays, with the files it moves, and is
                // carried out when the store is next opened.
                kept.clear();
                pending = true;
            }
        }
        if (outcome != RestoreOutcome::Restored) {
            for (const QString &k : std::as_const(kept))
                QFile::remove(k);
            *error = failure;
            outcome = RestoreOutcome::Failed;
        }
    }
    if (outcome != RestoreOutcome::Restored) {
        if (!pending)
            cleanUp();
        if (outcome == RestoreOutcome::InUse)
            *error = QStringLiteral("数据库正在被其他程序使用。");
        return outcome;
    }
    step(QStringLiteral("restore:done"));
    return outcome;
}

// The settings whose values are lists of names: each element is its own
// literal when set again (as PostgreSQL's own dump tools do).
bool listOfNames(const QString &setting)
{
    static const QStringList lists = {QStringLiteral("local_preload_libraries"), QStringLiteral("search_path"),
                                      QStringLiteral("session_preload_libraries"), QStringLiteral("shared_preload_libraries"),
                                      QStringLiteral("temp_tablespaces"), QStringLiteral("unix_socket_directories")};
    return lists.contains(setting.toLower());
}

// Splits a stored list setting into its elements: separated by commas, each
// bare or in double quotes (a doubled quote inside standing for one).
QStringList splitNameList(const QString &value)
{
    QStringList out;
    int i = 0;
    const int n = int(value.size());
    while (i < n) {
        while (i < n && value.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        QString item;
        if (value.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (value.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && value.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += value.at(i++);
            }
            while (i < n && value.at(i) != QLatin1Char(','))
                ++i;
        } else {
            while (i < n && value.at(i) != QLatin1Char(','))
                item += value.at(i++);
            item = item.trimmed();
        }
        out << item;
        if (i < n && value.at(i) == QLatin1Char(','))
            ++i;
    }
    return out;
}

// What a one-database dump does not carry: the old database's access list,
// connection limit and settings (its own and those of roles in it), given to
// the restored one (which has the old owner already). The statements are
// built from the catalogue, each name and value quoted by the server.
QStringList propertyStatements(Connection &admin, const QString &from, const QString &to, const QString &owner)
{
    QStringList out;
    const RowSet d = admin.query(QStringLiteral("SELECT datacl IS NOT NULL, datconnlimit FROM pg_database WHERE datname = ?"),
                                 {from});
    if (d.isEmpty())
        return out;
    const QString target = Dialect::quoteIdent(to);
    if (d.value(0, 0).toBool()) {
        out << QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC, %2").arg(target, Dialect::quoteIdent(owner));
        const RowSet g = admin.query(
            QStringLiteral("SELECT a.privilege_type, CASE WHEN a.grantee = 0 THEN '' ELSE pg_get_userbyid(a.grantee) END, "
                           "a.is_grantable FROM pg_database d, aclexplode(d.datacl) a WHERE d.datname = ? "
                           "ORDER BY 2, 1"),
            {from});
        static const QStringList privileges = {QStringLiteral("CREATE"), QStringLiteral("CONNECT"),
                                               QStringLiteral("TEMPORARY")};
        for (int r = 0; r < g.count(); ++r) {
            const QString privilege = g.value(r, 0).toString();
            if (!privileges.contains(privilege))
                throw DbError(QStringLiteral("未知的数据库权限：%1").arg(privilege));
            const QString grantee = g.value(r, 1).toString();
            out << QStringLiteral("GRANT %1 ON DATABASE %2 TO %3%4")
                       .arg(privilege, target, grantee.isEmpty() ? QStringLiteral("PUBLIC") : Dialect::quoteIdent(grantee),
                            g.value(r, 2).toBool() ? QStringLiteral(" WITH GRANT OPTION") : QString());
        }
    }
    const int limit = d.value(0, 1).toInt();
    if (limit != -1)
        out << QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT %2").arg(target).arg(limit);
    const RowSet settings = admin.query(
        QStringLiteral("SELECT CASE WHEN s.setrole = 0 THEN '' ELSE pg_get_userbyid(s.setrole) END, c.cfg "
                       "FROM pg_db_role_setting s JOIN pg_database d ON d.oid = s.setdatabase, "
                       "unnest(s.setconfig) AS c(cfg) WHERE d.datname = ? ORDER BY 1, 2"),
        {from});
    static const QRegularExpression settingName(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)*$"));
    for (int r = 0; r < settings.count(); ++r) {
        const QString role = settings.value(r, 0).toString();
        const QString cfg = settings.value(r, 1).toString();
        const qsizetype eq = cfg.indexOf(QLatin1Char('='));
        const QString name = cfg.left(eq);
        if (eq <= 0 || !settingName.match(name).hasMatch())
            throw DbError(QStringLiteral("不能复制数据库设置：%1").arg(cfg));
        const QString value = cfg.mid(eq + 1);
        QStringList literals;
        for (const QString &item : listOfNames(name) ? splitNameList(value) : QStringList{value})
            literals << admin.scalar(QStringLiteral("SELECT quote_literal(CAST(? AS TEXT))"), {item}).toString();
        const QString set = QStringLiteral(" SET ") + name + QStringLiteral(" TO ") + literals.join(QStringLiteral(", "));
        out << (role.isEmpty() ? QStringLiteral("ALTER DATABASE ") + target + set
                               : QStringLiteral("ALTER ROLE ") + Dialect::quoteIdent(role) + QStringLiteral(" IN DATABASE ")
                                     + target + set);
    }
    return out;
}

// PostgreSQL: the dump goes into a new scratch database in one transaction;
// checked, the store is renamed aside and the scratch takes its name.
RestoreOutcome restorePostgres(const StoreBackup::RestoreRequest &req, QString *error)
{
    const QString db = req.store.database;
    // The dump that pg_restore reads: the backup's checked body.
    const QString body = QDir(StoreBackup::makeBackupFolder())
                             .filePath(QStringLiteral(".restore-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
    struct Remove {
        QString file;
        ~Remove() { QFile::remove(file); }
    } removeBody{body};
    try {
        if (!extractBody(req.file, Engine::Postgres, body, error))
            return RestoreOutcome::NotABackup;
    } catch (const DbError &e) {
        *error = e.text();
        return RestoreOutcome::Failed;
    }
    step(QStringLiteral("restore:extracted"));
    ConnValues adminValues = req.store;
    adminValues.database = QStringLiteral("postgres");
    adminValues.user = req.admin.user;
    adminValues.password = req.admin.password;
    Connection admin(QStringLiteral("restore-admin"));
    if (!admin.open(adminValues, error))
        return RestoreOutcome::Failed;
    const QString scratch = (db.left(40) + QStringLiteral("_restoring"));
    // Utility statements cannot take bound names; each name is quoted whole.
    const auto utility = [&](const QString &sql, QString *err) {
        QSqlQuery q(admin.database());
        if (q.exec(sql))
            return QString();
        *err = q.lastError().text().trimmed();
        return q.lastError().nativeErrorCode();
    };
    QString err;
    QString owner;
    try {
        owner = admin.scalar(QStringLiteral("SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = ?"), {db})
                    .toString();
    } catch (const DbError &e) {
        *error = e.text();
        return RestoreOutcome::Failed;
    }
    if (owner.isEmpty())
        owner = req.admin.user;
    utility(QStringLiteral("DROP DATABASE IF EXISTS ") + Dialect::quoteIdent(scratch), &err);
    err.clear();
    utility(QStringLiteral("CREATE DATABASE ") + Dialect::quoteIdent(scratch) + QStringLiteral(" OWNER ")
                + Dialect::quoteIdent(owner) + QStringLiteral(" TEMPLATE template0"),
            &err);
    if (!err.isEmpty()) {
        *error = err;
        return RestoreOutcome::Failed;
    }
    const auto dropScratch = [&] {
        QString ignored;
        utility(QStringLiteral("DROP DATABASE IF EXISTS ") + Dialect::quoteIdent(scratch), &ignored);
    };
    ConnValues toolLogin = adminValues;
    if (!runTool(QStringLiteral("pg_restore"),
                 {QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction"), QStringLiteral("--no-owner"),
                  QStringLiteral("--role=") + owner, QStringLiteral("-d"),
                  QStringLiteral("dbname=") + conninfoValue(scratch), body},
                 toolLogin, error)) {
        dropScratch();
        return RestoreOutcome::NotABackup;
    }
    step(QStringLiteral("restore:loaded"));
    {
        ConnValues v = adminValues;
        v.database = scratch;
        Connection chk(QStringLiteral("restore-check"));
        QString why;
        const bool good = chk.open(v, &why) && isOwnStore(chk, &why);
        chk.close();
        if (!good) {
            dropScratch();
            *error = why;
            return RestoreOutcome::NotABackup;
        }
    }
    step(QStringLiteral("restore:checked"));
    try {
        for (const QString &sql : propertyStatements(admin, db, scratch, owner)) {
            utility(sql, &err);
            if (!err.isEmpty())
                throw DbError(err);
        }
    } catch (const DbError &e) {
        dropScratch();
        *error = QStringLiteral("不能恢复数据库的访问权限和设置：%1").arg(e.text());
        return RestoreOutcome::Failed;
    }
    step(QStringLiteral("restore:properties"));
    // A dated name no database has yet (two restores in one second).
    QString dated = StoreBackup::detachedName(db, req.clock()).left(63);
    try {
        for (int n = 2; admin.scalar(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {dated}).isValid(); ++n) {
            const QString suffix = QStringLiteral("-%1").arg(n);
            dated = StoreBackup::detachedName(db, req.clock()).left(63 - int(suffix.size())) + suffix;
        }
    } catch (const DbError &e) {
        dropScratch();
        *error = e.text();
        return RestoreOutcome::Failed;
    }
    // Both renames in one transaction: the store's name is never missing,
    // whatever happens to this program between them.
    for (int attempt = 0;; ++attempt) {
        err.clear();
        QString ignored;
        utility(QStringLiteral("BEGIN"), &ignored);
        QString code = utility(QStringLiteral("ALTER DATABASE ") + Dialect::quoteIdent(db)
                                   + QStringLiteral(" RENAME TO ") + Dialect::quoteIdent(dated),
                               &err);
        if (err.isEmpty())
            code = utility(QStringLiteral("ALTER DATABASE ") + Dialect::quoteIdent(scratch)
                               + QStringLiteral(" RENAME TO ") + Dialect::quoteIdent(db),
                           &err);
        if (err.isEmpty())
            code = utility(QStringLiteral("COMMIT"), &err);
        if (err.isEmpty())
            break;
        utility(QStringLiteral("ROLLBACK"), &ignored);
        // 55006: other sessions are connected to the store; none is ended.
        if (code != QLatin1String("55006") || attempt >= req.retries) {
            dropScratch();
            *error = err;
            return code == QLatin1String("55006") ? RestoreOutcome::InUse : RestoreOutcome::Failed;
        }
        if (req.onRetry)
            req.onRetry();
        step(QStringLiteral("restore:retry"));
        QThread::msleep(static_cast<unsigned long>(req.retryWaitMs));
    }
    step(QStringLiteral("restore:done"));
    return RestoreOutcome::Restored;
}
}

QString StoreBackup::backupFolder()
{
    return QDir(programFolder()).filePath(QStringLiteral("backup"));
}

QString StoreBackup::makeBackupFolder()
{
    const QString dir = backupFolder();
    if (!QFileInfo::exists(dir) && ::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST)
        throw DbError(QStringLiteral("不能建立备份文件夹：%1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // It holds password hashes and store passwords: its owner's alone.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

QString StoreBackup::backupFile(const QString &name)
{
    return QDir(backupFolder()).filePath(name.trimmed() + QStringLiteral(".Bak"));
}

QString StoreBackup::checkName(const QString &typed)
{
    if (typed.isEmpty())
        return QStringLiteral("备份文件名不能为空！");
    // Leading blanks are refused, trailing ones dropped.
    QString name = typed;
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    if (name.isEmpty())
        return QStringLiteral("备份文件名只能包含数字和字母！");
    for (const QChar ch : name) {
        const char16_t u = ch.toUpper().unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z')))
            return QStringLiteral("备份文件名只能包含数字和字母！");
    }
    return QString();
}

QString StoreBackup::findBackup(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    const QFileInfo direct(t);
    if (direct.isAbsolute() && direct.isFile())
        return direct.absoluteFilePath();
    // A name chosen from the list: the backup folder's file of that name,
    // ".Bak" in any case. The name itself cannot leave the folder.
    if (t.contains(QLatin1Char('/')) || t.startsWith(QLatin1Char('.')))
        return direct.isFile() ? direct.absoluteFilePath() : QString();
    const QDir dir(backupFolder());
    const QStringList files = dir.entryList(QDir::Files);
    for (const QString &f : files)
        if (f.compare(t + QStringLiteral(".bak"), Qt::CaseInsensitive) == 0 && f.left(t.size()) == t)
            return dir.filePath(f);
    return QString();
}

QString StoreBackup::auditFile(const QString &database)
{
    return QDir(dataFolder()).filePath(database + QStringLiteral("_audit.db"));
}

QString StoreBackup::nameInList(Connection &c, const QString &name)
{
    // Backup names differ from one another in more than letter case.
    const RowSet rs = c.query(QStringLiteral("SELECT FileName, BackUpDate FROM BackUpFile WHERE UPPER(FileName) = UPPER(?) "
                                             "ORDER BY BackUpDate"),
                              {name.trimmed()});
    if (rs.isEmpty())
        return QString();
    return QStringLiteral("备份文件名“%1”已被 %2 的备份使用，请换一个名称！")
        .arg(rs.value(0, 0).toString(), rs.value(0, 1).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString StoreBackup::nameInUse(Connection &c, const QString &name)
{
    const QString n = name.trimmed();
    const QString listed = nameInList(c, n);
    if (!listed.isEmpty())
        return listed;
    const QStringList files = QDir(backupFolder()).entryList(QDir::Files);
    for (const QString &f : files)
        if (f.compare(n + QStringLiteral(".bak"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("备份文件名“%1”已被使用（备份文件 %2 已经存在），请换一个名称！").arg(n, f);
    return QString();
}

void StoreBackup::backup(Connection &c, const QString &file, int lockWaitMs)
{
    if (c.inTransaction())
        throw DbError(QStringLiteral("事务中不能备份数据库。"));
    makeBackupFolder();
    if (QFileInfo::exists(file))
        throw DbError(QStringLiteral("备份文件 %1 已经存在，不能覆盖。").arg(QFileInfo(file).fileName()));
    // A name that no backup carries until the copy is whole.
    const QString part = file + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    createPrivateFile(part);
    try {
        if (c.engine() == Engine::Sqlite) {
            backupEmbedded(c, part, lockWaitMs);
            appendTrailer(part, c.engine(), PartsTrailerMark);
        } else {
            const ConnValues &v = c.values();
            QString err;
            if (!runTool(QStringLiteral("pg_dump"),
                         {QStringLiteral("-Fc"), QStringLiteral("--no-password"), QStringLiteral("-f"), part,
                          QStringLiteral("-d"), QStringLiteral("dbname=") + conninfoValue(v.database)},
                         v, &err))
                throw DbError(err);
            step(QStringLiteral("backup:copied"));
            appendTrailer(part, c.engine(), TrailerMark);
        }
        QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
        step(QStringLiteral("backup:written"));
        linkNew(part, file);
        step(QStringLiteral("backup:named"));
    } catch (...) {
        QFile::remove(part);
        throw;
    }
}

RestoreOutcome StoreBackup::restore(const RestoreRequest &req, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    if (!QFileInfo(req.file).isFile()) {
        *error = QStringLiteral("备份文件不存在。");
        return RestoreOutcome::Failed;
    }
    return req.store.isEmbedded() ? restoreEmbedded(req, error) : restorePostgres(req, error);
}

QString StoreBackup::detachedName(const QString &database, const QDateTime &when)
{
    return database + QStringLiteral(".detached-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

bool StoreBackup::isWholeBackup(const QString &file, Engine engine, QString *why)
{
    QString dummy;
    try {
        return extractBody(file, engine, QString(), why ? why : &dummy);
    } catch (const DbError &e) {
        if (why)
            *why = e.text();
        return false;
    }
}

void StoreBackup::setStepHook(std::function<void(const QString &)> hook)
{
    stepHook() = std::move(hook);
}

QStringList StoreBackup::keptStores(Connection &c, const ConnValues &store)
{
    const QString prefix = store.database + QStringLiteral(".detached-");
    QStringList names;
    if (store.isEmbedded()) {
        const QStringList files = QDir(dataFolder()).entryList({prefix + QStringLiteral("*.db")}, QDir::Files, QDir::Name);
        for (const QString &f : files) {
            const QString name = f.chopped(3);
            // The audit file goes with its store.
            if (!name.endsWith(QLatin1String("_audit")))
                names << name;
        }
        return names;
    }
    const RowSet rs = c.query(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE ? ESCAPE '!' ORDER BY datname"),
                              {Dialect::likeEscape(prefix) + QLatin1Char('%')});
    for (int r = 0; r < rs.count(); ++r)
        names << rs.value(r, 0).toString();
    return names;
}

bool StoreBackup::removeKeptStore(const ConnValues &store, const ConnValues &admin, const QString &name, QString *error)
{
    // Only a kept store of this store database, by its exact name.
    if (!name.startsWith(store.database + QStringLiteral(".detached-")) || name.contains(QLatin1Char('/'))) {
        *error = QStringLiteral("不是保留的原数据库：%1").arg(name);
        return false;
    }
    if (store.isEmbedded()) {
        const QString file = storeFile(name);
        if (!QFileInfo::exists(file)) {
            *error = QStringLiteral("原数据库 %1 不存在。").arg(name);
            return false;
        }
        removeWithCompanions(auditFile(name));
        removeWithCompanions(file);
        if (QFileInfo::exists(file)) {
            *error = QStringLiteral("不能删除原数据库 %1。").arg(name);
            return false;
        }
        return true;
    }
    ConnValues v = store;
    v.database = QStringLiteral("postgres");
    v.user = admin.user;
    v.password = admin.password;
    Connection c(QStringLiteral("remove-kept"));
    if (!c.open(v, error))
        return false;
    if (!c.scalar(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {name}).isValid()) {
        *error = QStringLiteral("原数据库 %1 不存在。").arg(name);
        return false;
    }
    // Names cannot be bound; the name is quoted whole. Run as one plain statement.
    QSqlQuery q(c.database());
    if (!q.exec(QStringLiteral("DROP DATABASE ") + Dialect::quoteIdent(name))) {
        *error = q.lastError().text().trimmed();
        return false;
    }
    return true;
}
