#include "StoreBackup.h"
#include "AppPaths.h"
#include "DbError.h"
#include "Migrations.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using StoreBackup::RestoreOutcome;

namespace {
const int ToolTimeoutMs = 30 * 60 * 1000;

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
const QByteArray TrailerMark = QByteArrayLiteral("CORVALIS-BACKUP1");
const int TrailerSize = 16 + 8 + 8 + 32;

QByteArray engineTag(Engine e)
{
    return e == Engine::Sqlite ? QByteArrayLiteral("SQLITE\0\0") : QByteArrayLiteral("PGDUMP\0\0");
}

void appendTrailer(const QString &file, Engine e)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        throw DbError(QStringLiteral("不能写备份文件：%1").arg(f.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        throw DbError(QStringLiteral("不能读取备份文件：%1").arg(f.errorString()));
    const qint64 length = f.size();
    QByteArray trailer = TrailerMark + engineTag(e);
    for (int i = 0; i < 8; ++i)
        trailer.append(static_cast<char>((length >> (8 * i)) & 0xff));
    trailer.append(hash.result());
    f.seek(length);
    if (f.write(trailer) != trailer.size() || !f.flush())
        throw DbError(QStringLiteral("不能写备份文件：%1").arg(f.errorString()));
    ::fsync(f.handle());
}

// Copies the checked body of a backup to a new private file (only checks it
// without one); false (with the reason) when the backup is not whole or not
// of this engine.
bool extractBody(const QString &from, Engine e, const QString &to, QString *why)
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
    qint64 length = 0;
    for (int i = 7; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char>(trailer.at(24 + i));
    if (!trailer.startsWith(TrailerMark) || length != size - TrailerSize) {
        *why = QStringLiteral("备份文件不完整。");
        return false;
    }
    if (trailer.mid(16, 8) != engineTag(e)) {
        *why = QStringLiteral("备份文件属于另一种数据库。");
        return false;
    }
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

// The embedded store: its file is replaced by the checked copy in one rename,
// after a hard link keeps the old one under the dated name. A kill at any
// moment leaves the store's name on either the old or the restored file.
RestoreOutcome restoreEmbedded(const StoreBackup::RestoreRequest &req, QString *error)
{
    const QString db = req.store.database;
    if (!isPlainDatabaseName(db)) {
        *error = QStringLiteral("数据库名称无效：%1").arg(db);
        return RestoreOutcome::Failed;
    }
    const QString work = db + QStringLiteral("-restoring");
    const QString workFile = storeFile(work);
    const QString target = storeFile(db);
    removeWithCompanions(workFile);
    try {
        if (!extractBody(req.file, Engine::Sqlite, workFile, error)) {
            removeWithCompanions(workFile);
            return RestoreOutcome::NotABackup;
        }
    } catch (const DbError &e) {
        removeWithCompanions(workFile);
        *error = e.text();
        return RestoreOutcome::Failed;
    }

    // Checked whole and as a store of this program before anything else moves.
    {
        ConnValues v = req.store;
        v.database = work;
        Connection chk(QStringLiteral("restore-check"));
        QString why;
        bool good = chk.open(v, &why);
        if (good) {
            try {
                const RowSet rs = chk.query(QStringLiteral("PRAGMA integrity_check"));
                good = rs.count() == 1 && rs.value(0, 0).toString() == QLatin1String("ok");
                if (!good)
                    why = rs.count() ? rs.value(0, 0).toString() : QString();
            } catch (const DbError &e) {
                good = false;
                why = e.text();
            }
        }
        if (good)
            good = isOwnStore(chk, &why);
        chk.close();
        if (!good) {
            removeWithCompanions(workFile);
            *error = why;
            return RestoreOutcome::NotABackup;
        }
    }
    {
        // Fold the copy's log into its file: nothing may travel beside it.
        QSqlDatabase fold = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("restore-fold"));
        fold.setDatabaseName(workFile);
        bool ok = fold.open();
        if (ok) {
            QSqlQuery q(fold);
            ok = q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) && q.next()
                 && q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
        }
        fold.close();
        fold = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("restore-fold"));
        if (!ok || QFileInfo::exists(workFile + QStringLiteral("-wal"))) {
            removeWithCompanions(workFile);
            *error = QStringLiteral("不能整理恢复的数据库文件。");
            return RestoreOutcome::Failed;
        }
        syncPath(workFile);
    }

    const QString connName = QStringLiteral("restore-store");
    RestoreOutcome outcome = RestoreOutcome::InUse;
    for (int attempt = 0; attempt <= req.retries && outcome == RestoreOutcome::InUse; ++attempt) {
        if (attempt > 0) {
            if (req.onRetry)
                req.onRetry();
            QThread::msleep(static_cast<unsigned long>(req.retryWaitMs));
        }
        if (!QFileInfo::exists(target)) {
            try {
                replaceFile(workFile, target);
                outcome = RestoreOutcome::Restored;
            } catch (const DbError &e) {
                *error = e.text();
                outcome = RestoreOutcome::Failed;
            }
            break;
        }
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName);
        old.setDatabaseName(target);
        old.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        {
            QSqlQuery q(old);
            // Leaving WAL mode folds the log into the file and only succeeds
            // when no other program has the store open; the exclusive lock
            // then keeps everyone out until the copy is in place.
            const bool alone = old.open() && q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) && q.next()
                               && q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
            q.finish();
            QSqlQuery lock(old);
            if (alone && lock.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
                QString dated = storeFile(StoreBackup::detachedName(db, req.clock()));
                for (int n = 2; QFileInfo::exists(dated); ++n)
                    dated = storeFile(StoreBackup::detachedName(db, req.clock()) + QStringLiteral("-%1").arg(n));
                if (QFileInfo::exists(target + QStringLiteral("-wal")) || QFileInfo::exists(target + QStringLiteral("-journal"))) {
                    *error = QStringLiteral("数据库日志文件仍在使用。");
                    outcome = RestoreOutcome::Failed;
                } else if (::link(QFile::encodeName(target).constData(), QFile::encodeName(dated).constData()) != 0) {
                    *error = QStringLiteral("不能保留原数据库 %1：%2").arg(QFileInfo(dated).fileName(),
                                                                      QString::fromLocal8Bit(std::strerror(errno)));
                    outcome = RestoreOutcome::Failed;
                } else {
                    try {
                        replaceFile(workFile, target);
                        outcome = RestoreOutcome::Restored;
                    } catch (const DbError &e) {
                        QFile::remove(dated);
                        *error = e.text();
                        outcome = RestoreOutcome::Failed;
                    }
                }
                lock.exec(QStringLiteral("ROLLBACK"));
            }
            lock.finish();
        }
        old.close();
        old = QSqlDatabase();
        QSqlDatabase::removeDatabase(connName);
    }
    if (outcome == RestoreOutcome::Restored) {
        // The shared-memory index of the old file must not meet the new one.
        QFile::remove(target + QStringLiteral("-shm"));
    } else {
        removeWithCompanions(workFile);
        if (outcome == RestoreOutcome::InUse)
            *error = QStringLiteral("数据库正在被其他程序使用。");
    }
    return outcome;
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
    const QString dated = StoreBackup::detachedName(db, req.clock()).left(63);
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
        QThread::msleep(static_cast<unsigned long>(req.retryWaitMs));
    }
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

void StoreBackup::backup(Connection &c, const QString &file)
{
    if (c.inTransaction())
        throw DbError(QStringLiteral("事务中不能备份数据库。"));
    makeBackupFolder();
    // A name that no backup carries until the copy is whole.
    const QString part = file + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    createPrivateFile(part);
    try {
        if (c.engine() == Engine::Sqlite) {
            // The engine's own consistent copy of the live store; the file is
            // never read while it is being written.
            c.exec(QStringLiteral("VACUUM INTO ?"), {part});
        } else {
            const ConnValues &v = c.values();
            QString err;
            if (!runTool(QStringLiteral("pg_dump"),
                         {QStringLiteral("-Fc"), QStringLiteral("--no-password"), QStringLiteral("-f"), part,
                          QStringLiteral("-d"), QStringLiteral("dbname=") + conninfoValue(v.database)},
                         v, &err))
                throw DbError(err);
        }
        QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
        appendTrailer(part, c.engine());
        replaceFile(part, file);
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
