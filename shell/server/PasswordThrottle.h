#pragma once
// Slows down password guessing. Every password check of the program (login,
// re-login, screen lock, password prompt, password change, the restore's and
// the detach tool's administrator) goes through LoginThrottle::check: after a
// few failed tries for one user id every further try waits longer (1, 2, 4 ...
// up to 30 seconds after the last failure); a success ends the waiting, and
// nobody is ever locked out for good. The count of failed tries and the time
// of the last one are kept per user id (without regard to letter case) in the
// store, table LoginFailure, and read at each try: every workstation and every
// restart of the program sees the same wait. Each refused try is written to
// the operation log.
#include <QString>
#include <functional>

class Connection;

class LoginThrottle {
public:
    using Clock = std::function<qint64()>;          // milliseconds
    using Sleeper = std::function<void(qint64 ms)>;

    static LoginThrottle &instance();

    // Tests replace the clock (by default the store's own, so that
    // workstations agree) and the waiting; empty functions restore the real ones.
    void setClock(Clock clock);
    void setSleeper(Sleeper sleeper);

    // Failures allowed before any waiting, and the longest wait.
    static constexpr int kFreeTries = 3;
    static constexpr qint64 kMaxDelayMs = 30000;
    // The wait that `failures` failed tries in a row ask before the next one.
    static qint64 delayAfter(int failures);

    // How long the next try for `userId` still has to wait, in milliseconds.
    // Throws DbError.
    qint64 pendingDelay(Connection &c, const QString &userId);

    struct Attempt {
        QString userId;    // the id tried, as typed
        QString logUser;   // the operation log's user id (at most 4 characters)
        QString refusal;   // the operation log's text of a refused try
        // Called with true before a wait and false after it (a window takes
        // no input meanwhile).
        std::function<void(bool waiting)> waiting;
    };
    // The one password check: waits until the id's turn has come, counts the
    // try before it is made (so tries made side by side wait for each other),
    // runs `verify`, forgets the failures when it says yes and logs the
    // refusal when it says no. Runs outside any transaction of `c` and never
    // waits inside one. Throws DbError; a log entry that cannot be written
    // goes to "Error.txt" instead.
    bool check(Connection &c, const Attempt &attempt, const std::function<bool()> &verify);

    // The table's schema step.
    static void registerSchema();

private:
    qint64 now(Connection &c) const;
    // Counts the try when its turn has come; else the wait still to go.
    qint64 claim(Connection &c, const QString &key);
    Clock m_clock;
    Sleeper m_sleeper;
};
