#pragma once
// The verification libraries' daily log: one UTF-8 file a day, named
// yyyyMMdd.log, in the folder "log" of the program folder. Any thread may
// log; each entry is one whole line stamped with the time and the thread.
// The folder is its owner's alone (0700), and so is each file (0600).
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <functional>

class CLogFile {
public:
    // Entries above this level are dropped.
    static constexpr unsigned Threshold = 255;
    // An entry, stamp and line end included, holds at most this many characters.
    static constexpr int MaxEntry = 4096;

    explicit CLogFile(const QString &folder);
    ~CLogFile();
    CLogFile(const CLogFile &) = delete;
    CLogFile &operator=(const CLogFile &) = delete;

    QString folder() const { return m_folder; }
    // The day file an entry written at `when` goes to.
    QString fileFor(const QDate &day) const;
    // Writes a finished entry (the file on, the day's file opened as needed).
    void write(unsigned level, const QString &entry);
    // Formats an entry as the log keeps it: " [hh:mm:ss,TID=0x001c] text\r\n".
    static QString format(const QTime &time, quint64 threadId, const QString &message);

    // Tests only: another folder (the open file is closed).
    void setFolder(const QString &folder);
    // Tests only: the clock that dates entries (local time by default).
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const;

private:
    QString m_folder;
    int m_fd = -1;
    quint32 m_dayKey = 0;
    QMutex m_lock;
    std::function<QDateTime()> m_clock;
};

// The process's one log writer, made on first use.
CLogFile &GetLogFile();
// Formats and writes one entry; returns the level.
int LogPrintf(int level, const QString &message);
