#pragma once
// The thread a data handler's connection lives on. Every statement of the
// handler runs there while the caller waits at most the time limit: a server
// that stops answering (a stopped process, a socket that accepts and never
// speaks) then costs the caller the limit and no more. On the program's
// window thread the wait keeps the windows painting (input waits until the
// call is over), so the counter never looks frozen.
//
// After a limit ran out the worker is given up: its job may still be stuck
// in the driver, so it finishes on its own (the job ended by the handler's
// cut, or by the driver's own time-out) and then goes, with whatever it
// holds. The handler opens a new connection on a new worker next time.
#include <QString>
#include <functional>
#include <memory>

class DbWorker {
public:
    DbWorker();
    // Runs what is queued, then `onEnd` (set by setOnEnd) on the thread,
    // and joins it.
    ~DbWorker();
    DbWorker(const DbWorker &) = delete;
    DbWorker &operator=(const DbWorker &) = delete;

    enum class Wait { Done, TimedOut };
    // Runs `job` on the worker's thread and waits for it, at most `limitMs`
    // (negative: as long as it takes). On TimedOut the job may still run:
    // it must hold, by value or shared pointer, everything it touches.
    Wait run(std::function<void()> job, int limitMs);
    // What the thread runs last, before it ends (closing its connections).
    void setOnEnd(std::function<void()> onEnd);

    // Gives a worker up: it ends on its own once its job is over (running
    // its onEnd first); nothing waits for it.
    static void abandon(std::unique_ptr<DbWorker> worker);

private:
    struct Core;
    std::shared_ptr<Core> m_core;
};

// A name for a connection that no other connection of the process can have,
// even in the other verification library (each library holds its own copy
// of this code): the library, this copy, the object and the calling thread.
QString processUniqueConnectionName(const QString &library, quint64 object, const QString &role);
// A serial for objects of this copy of the code (with the copy in the name,
// unique in the process).
quint64 nextConnectionObject();
