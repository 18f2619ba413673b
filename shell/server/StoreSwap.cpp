#include "StoreSwap.h"
#include "AppPaths.h"
#include "ConnValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString dataPath(const QString &name)
{
    return QDir(dataFolder()).filePath(name);
}

// A name of the plan: one file of the data folder, nothing that leaves it.
bool plainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

void syncFolder()
{
    const int fd = ::open(QFile::encodeName(dataFolder()).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QByteArray encode(const QList<StoreSwap::Step> &steps)
{
    QByteArray out;
    for (const StoreSwap::Step &s : steps)
        out += (s.kind == StoreSwap::Step::Move ? "move\t" : "drop\t") + s.from.toUtf8() + '\t' + s.to.toUtf8() + '\n';
    return out;
}

QList<StoreSwap::Step> decode(const QByteArray &bytes, bool *ok)
{
    QList<StoreSwap::Step> steps;
    *ok = bytes.endsWith('\n');
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 3 || (f[0] != "move" && f[0] != "drop")) {
            *ok = false;
            break;
        }
        StoreSwap::Step s;
        s.kind = f[0] == "move" ? StoreSwap::Step::Move : StoreSwap::Step::Drop;
        s.from = QString::fromUtf8(f[1]);
        s.to = QString::fromUtf8(f[2]);
        if (!plainFileName(s.from) || !plainFileName(s.to)) {
            *ok = false;
            break;
        }
        steps << s;
    }
    return steps;
}

// Each step may run again after a kill: a move whose file has gone already
// happened, a drop removes only the file it was meant for.
bool carryOut(const QString &database, const QList<StoreSwap::Step> &steps,
              const std::function<void(const QString &)> &afterStep)
{
    for (const StoreSwap::Step &s : steps) {
        const QString from = dataPath(s.from), to = dataPath(s.to);
        bool acted = false;
        if (s.kind == StoreSwap::Step::Move)
            acted = QFileInfo::exists(from)
                    && ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        else
            acted = sameFile(from, to) && ::unlink(QFile::encodeName(to).constData()) == 0;
        // A move that is there to do and cannot be done leaves the plan for
        // the next opening of the store.
        if (!acted && s.kind == StoreSwap::Step::Move && QFileInfo::exists(from))
            return false;
        // The index and journals of the file that had the name must not meet
        // the new one. (Files set aside were folded first: they hold no data.)
        if (acted)
            for (const char *suffix : {"-wal", "-shm", "-journal"})
                QFile::remove(to + QLatin1String(suffix));
        syncFolder();
        if (afterStep)
            afterStep(s.kind == StoreSwap::Step::Move ? QStringLiteral("moved ") + s.to : QStringLiteral("dropped ") + s.to);
    }
    QFile::remove(StoreSwap::planFile(database));
    syncFolder();
    return true;
}
}

QString StoreSwap::planFile(const QString &database)
{
    return dataPath(database + QStringLiteral(".restore-plan"));
}

bool StoreSwap::run(const QString &database, const QList<Step> &steps, QString *error, bool *planned,
                    const std::function<void(const QString &)> &afterStep)
{
    *planned = false;
    if (!isPlainDatabaseName(database)) {
        *error = QStringLiteral("数据库名称无效：%1").arg(database);
        return false;
    }
    for (const Step &s : steps) {
        if (!plainFileName(s.from) || !plainFileName(s.to)) {
            *error = QStringLiteral("文件名无效。");
            return false;
        }
    }
    // Written whole under another name and renamed: a plan is there whole or not at all.
    const QString plan = planFile(database);
    const QString part = plan + QStringLiteral(".part");
    const QByteArray bytes = encode(steps);
    const int fd = ::open(QFile::encodeName(part).constData(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) {
        *error = QStringLiteral("不能写入恢复计划：%1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(QFile::encodeName(part).constData(), QFile::encodeName(plan).constData()) != 0) {
        *error = QStringLiteral("不能写入恢复计划：%1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(part);
        return false;
    }
    syncFolder();
    *planned = true;
    if (afterStep)
        afterStep(QStringLiteral("planned"));
    if (!carryOut(database, steps, afterStep)) {
        *error = QStringLiteral("不能移动数据库文件：%1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

void StoreSwap::finish(const QString &database)
{
    if (!isPlainDatabaseName(database))
        return;
    const QString plan = planFile(database);
    // A plan cut short while it was written was never in force.
    QFile::remove(plan + QStringLiteral(".part"));
    QFile f(plan);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    bool ok = false;
    const QList<Step> steps = decode(f.read(64 * 1024), &ok);
    f.close();
    if (ok)
        carryOut(database, steps, {});
}
