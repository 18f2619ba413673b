#pragma once
// What a server that stops answering looks like to a test: a Unix socket
// that accepts and never speaks, and a call made while something stands
// still, with a watchdog that ends the standstill should the call never
// return by itself (the test then fails instead of hanging).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The state letter a /proc stat file gives ('T' stopped), '?' when it cannot
// be read (the process or thread has ended).
inline char procState(const QString &statPath)
{
    QFile f(statPath);
    if (!f.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() ? stat.at(close + 2) : '?';
}

// Stops a process and returns once every thread of it stands stopped (true),
// or after `limitMs` (false, the process let go again: a failed test must not
// leave a server stopped for the cleanup to hang on). A stop signal reaches
// each thread as the kernel gets to it; on a busy machine a thread could
// otherwise answer one more request.
inline bool stopProcess(pid_t pid, int limitMs = 10000)
{
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    QElapsedTimer waited;
    waited.start();
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    while (waited.elapsed() < limitMs) {
        bool all = true;
        for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const char state = procState(tasks.filePath(tid + QStringLiteral("/stat")));
            if (state != 'T' && state != 't' && state != '?') {   // '?': the thread has ended
                all = false;
                break;
            }
        }
        if (all)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, SIGCONT);
    return false;
}

// A Unix socket that accepts connections and never says a word.
class SilentSocket {
public:
    explicit SilentSocket(const QString &path) : m_path(path)
    {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        if (size_t(p.size()) >= sizeof a.sun_path)
            qFatal("socket path too long");
        memcpy(a.sun_path, p.constData(), size_t(p.size()));
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 16) != 0)
            qFatal("cannot listen on %s", p.constData());
        m_thread = std::thread([this] {
            for (;;) {
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c < 0)
                    return;
                std::lock_guard lock(m_lock);
                m_accepted.push_back(c);
            }
        });
    }
    ~SilentSocket()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
        for (int c : m_accepted)
            ::close(c);
        QFile::remove(m_path);
    }
    int accepted()
    {
        std::lock_guard lock(m_lock);
        return int(m_accepted.size());
    }

private:
    QString m_path;
    int m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<int> m_accepted;
};

// Runs `call` while something stands still; `resume` ends the standstill
// after the call, or from the watchdog after a minute. True in
// `returnedWhileStill` when the call came back by itself.
struct StillCall {
    qint64 ms = 0;
    bool returnedWhileStill = false;
};
inline StillCall callWhileStill(const std::function<void()> &call, const std::function<void()> &resume)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<bool> resumed{false};
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
            resumed = true;
            resume();
        }
    });
    StillCall s;
    QElapsedTimer clock;
    clock.start();
    call();
    s.ms = clock.elapsed();
    s.returnedWhileStill = !resumed;
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    if (!resumed)
        resume();
    return s;
}
