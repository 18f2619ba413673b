/*
 * Appends time-stamped entries to one file per day. LogPrintf formats the text with the current
 * time and thread id and passes the finished entry to write, which picks the day's file and
 * appends the bytes. The setters and write hold m_lock, since they share the descriptor, the day
 * key, the folder and the clock. A failed open or write is not reported to the caller.
 */
#include "LogFile.h"
#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

CLogFile::CLogFile(const QString &folder) : m_folder(folder) {}

CLogFile::~CLogFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString CLogFile::fileFor(const QDate &day) const
{
    return QDir(m_folder).filePath(day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
}

void CLogFile::setFolder(const QString &folder)
{
    const QMutexLocker locker(&m_lock);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // No valid date gives key 0, so the next write opens a file in the new folder.
    m_dayKey = 0;
    m_folder = folder;
}

void CLogFile::setClock(std::function<QDateTime()> clock)
{
    const QMutexLocker locker(&m_lock);
    m_clock = std::move(clock);
}

QDateTime CLogFile::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QString CLogFile::format(const QTime &time, quint64 threadId, const QString &message)
{
    QString head = QStringLiteral(" [%1:%2:%3,TID=0x%4] ")
                       .arg(time.hour(), 2, 10, QLatin1Char('0'))
                       .arg(time.minute(), 2, 10, QLatin1Char('0'))
                       .arg(time.second(), 2, 10, QLatin1Char('0'))
                       .arg(threadId, 4, 16, QLatin1Char('0'));
    const QString end = QStringLiteral("\r\n");
    QString body = message;
    // With a four-digit thread id the stamp takes 23 characters and the line end 2, which leaves
    // 4071 for the message.
    const qsizetype room = MaxEntry - head.size() - end.size();
    if (body.size() > room) {
        body.truncate(room);
        // Never leave half of a surrogate pair.
        if (!body.isEmpty() && body.back().isHighSurrogate())
            body.chop(1);
    }
    return head + body + end;
}

void CLogFile::write(unsigned level, const QString &entry)
{
    if (level > Threshold)
        return;
    const QMutexLocker locker(&m_lock);
    const QDate day = (m_clock ? m_clock() : QDateTime::currentDateTime()).date();
    // Year, month and day occupy separate bits, so two days never share a key: 2024-03-05 gives
    // 132645637, or 0x07E80305.
    const quint32 key = quint32(day.year()) * 65536u + quint32(day.month()) * 256u + quint32(day.day());
    if (key != m_dayKey) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        // Stored before the open, so a failed open is not tried again until the day changes or
        // setFolder clears the key.
        m_dayKey = key;
        // The log names pharmacists and sales: its folder and files are the owner's alone.
        const QByteArray dir = QFile::encodeName(m_folder);
        if (::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST) {
            ::chmod(dir.constData(), 0700);
            const QByteArray file = QFile::encodeName(fileFor(day));
            m_fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (m_fd >= 0)
                ::fchmod(m_fd, 0600);
        }
    }
    if (m_fd < 0)
        return;
    const QByteArray bytes = entry.toUtf8();
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    // A write may take only part of the bytes; the loop goes on from there.
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += n;
        left -= n;
    }
}

CLogFile &GetLogFile()
{
    // Never destroyed: a worker may still log while the process ends.
    static CLogFile *log = new CLogFile(QDir(programFolder()).filePath(QStringLiteral("log")));
    return *log;
}

int LogPrintf(int level, const QString &message)
{
    CLogFile &log = GetLogFile();
    const QString entry = CLogFile::format(log.now().time(), quint64(::syscall(SYS_gettid)), message);
    // A negative level turns into a huge unsigned one and is dropped by the threshold.
    log.write(unsigned(level), entry);
    return level;
}
