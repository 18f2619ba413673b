/*
 * Runs jobs one after another on a private thread while the caller of run() waits for the result,
 * with or without a deadline. The caller and the thread share each Job, and the mutex in Core
 * guards the queue, the stop flag, the end hook and each job's done mark. The thread holds its own
 * share of Core, so abandon() can detach it and drop the worker while a job is still stuck.
 */
#include "DbWorker.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <atomic>
#include <mutex>
#include <thread>

namespace {
struct Job {
    std::function<void()> fn;
    bool done = false;
    // The window thread's dispatcher, woken when the job is over.
    QAbstractEventDispatcher *wake = nullptr;
};

// The windows of the program paint on this thread.
bool onWindowThread()
{
    // The class is matched by its name; with a plain QCoreApplication, or none, run() takes the
    // blocking wait instead.
    QCoreApplication *app = QCoreApplication::instance();
    return app && app->inherits("QGuiApplication") && QThread::currentThread() == app->thread();
}

// One per copy of this code: the two libraries each hold a copy.
const char CopyTag = 0;
}

struct DbWorker::Core {
    std::mutex m;
    std::condition_variable work;
    std::condition_variable finished;
    std::deque<std::shared_ptr<Job>> queue;
    bool stop = false;
    std::function<void()> onEnd;
    std::thread thread;
};

DbWorker::DbWorker() : m_core(std::make_shared<Core>())
{
    m_core->thread = std::thread([core = m_core] {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(core->m);
                core->work.wait(lock, [&] { return core->stop || !core->queue.empty(); });
                // A stop alone does not end the loop: jobs still queued are run first.
                if (core->queue.empty())
                    break;
                job = core->queue.front();
                core->queue.pop_front();
            }
            // Runs without the lock, so a waiting caller can still check its deadline during a
            // long job.
            job->fn();
            std::lock_guard lock(core->m);
            // Frees what the job captured on this thread, before the caller can see it as done.
            job->fn = nullptr;
            job->done = true;
            core->finished.notify_all();
            // Read under the lock that run() takes to clear it on a time-out, so a caller that has
            // left is not woken.
            if (job->wake)
                job->wake->wakeUp();
        }
        std::function<void()> last;
        {
            std::lock_guard lock(core->m);
            last.swap(core->onEnd);
        }
        if (last)
            last();
    });
}

DbWorker::~DbWorker()
{
    if (!m_core)
        return;
    {
        std::lock_guard lock(m_core->m);
        m_core->stop = true;
        m_core->work.notify_all();
    }
    if (m_core->thread.joinable())
        m_core->thread.join();
}

void DbWorker::setOnEnd(std::function<void()> onEnd)
{
    std::lock_guard lock(m_core->m);
    m_core->onEnd = std::move(onEnd);
}

void DbWorker::abandon(std::unique_ptr<DbWorker> worker)
{
    if (!worker)
        return;
    {
        std::lock_guard lock(worker->m_core->m);
        worker->m_core->stop = true;
        worker->m_core->work.notify_all();
    }
    // The thread keeps the core alive; the object goes without waiting.
    worker->m_core->thread.detach();
    // With the core gone the destructor returns early and does not try to join.
    worker->m_core.reset();
}

DbWorker::Wait DbWorker::run(std::function<void()> fn, int limitMs)
{
    auto job = std::make_shared<Job>();
    job->fn = std::move(fn);
    const bool window = onWindowThread();
    {
        std::lock_guard lock(m_core->m);
        if (window)
            job->wake = QAbstractEventDispatcher::instance();
        m_core->queue.push_back(job);
        m_core->work.notify_one();
    }
    QElapsedTimer clock;
    clock.start();
    if (!window) {
        std::unique_lock lock(m_core->m);
        if (limitMs < 0) {
            m_core->finished.wait(lock, [&] { return job->done; });
            return Wait::Done;
        }
        return m_core->finished.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return job->done; })
                   ? Wait::Done
                   : Wait::TimedOut;
    }
    // The window thread paints while it waits; what the user types waits
    // until the call is over. The tick keeps the deadline looked at.
    QTimer tick;
    tick.start(50);
    for (;;) {
        {
            std::lock_guard lock(m_core->m);
            // Checked before the deadline, so a job that finished just as the limit ran out still
            // counts as Done.
            if (job->done)
                return Wait::Done;
            if (limitMs >= 0 && clock.elapsed() >= limitMs) {
                job->wake = nullptr;
                return Wait::TimedOut;
            }
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
}

QString processUniqueConnectionName(const QString &library, quint64 object, const QString &role)
{
    // With no library, serial 7 and role "store" this gives "verify-<address>-7-<thread
    // id>-store". The thread id makes the name depend on the calling thread, so keep the result
    // rather than build it again elsewhere.
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(library.isEmpty() ? QStringLiteral("verify") : library)
        .arg(quintptr(&CopyTag), 0, 16)
        .arg(object)
        .arg(quintptr(QThread::currentThreadId()), 0, 16)
        .arg(role);
}

quint64 nextConnectionObject()
{
    static std::atomic<quint64> serial{0};
    // Atomic, so objects made on different threads get different numbers; the first is 1.
    return ++serial;
}
