#pragma once
// User passwords are kept only as Argon2id hashes and checked in the program.
#include <QHash>
#include <QString>
#include <cstddef>
#include <functional>

class Connection;

// The Argon2id cost of new hashes. A store may keep its own in SysPara
// ("PwdHashOps": passes, "PwdHashMemKiB": memory); without those rows the
// standard interactive cost holds. A stored hash carries the cost it was made
// with, so a change applies to passwords set afterwards.
struct PasswordCost {
    unsigned long long ops = 0;
    std::size_t memBytes = 0;
    static PasswordCost standard();
    // The store's cost; values outside what Argon2id allows fall back to the standard.
    static PasswordCost stored(Connection &c);
    bool operator==(const PasswordCost &o) const { return ops == o.ops && memBytes == o.memBytes; }
};

// Blanks around a password are not part of it: the same rule when it is
// stored and when it is typed, so a password kept is a password that works.
QString hashPassword(const QString &plain, const PasswordCost &cost = PasswordCost::standard());
// False for a wrong password and for anything that is not one of our hashes.
bool verifyPassword(const QString &hash, const QString &plain);
// Spends the time of a real check at `cost` for an id that has no row, so the
// answer time does not tell which ids exist. Always false.
bool verifyNoUser(const QString &plain, const PasswordCost &cost = PasswordCost::standard());

// Slows down guessing: after a few failed tries for one user id every further
// try waits longer (1, 2, 4 ... up to 30 seconds after the last failure); a
// success ends the waiting. Nobody is ever locked out for good. Counts live in
// this program's memory, per user id without regard to letter case.
class LoginThrottle {
public:
    using Clock = std::function<qint64()>;          // milliseconds, steady
    using Sleeper = std::function<void(qint64 ms)>;

    static LoginThrottle &instance();

    // Tests replace the clock and the waiting; empty functions restore the real ones.
    void setClock(Clock clock);
    void setSleeper(Sleeper sleeper);

    // Failures allowed before any waiting, and the longest wait.
    static constexpr int kFreeTries = 3;
    static constexpr qint64 kMaxDelayMs = 30000;

    // How long the next try for `userId` still has to wait, in milliseconds.
    qint64 pendingDelay(const QString &userId) const;
    // Waits that long (through the sleeper) before a try is checked.
    void waitTurn(const QString &userId);
    void failed(const QString &userId);
    void succeeded(const QString &userId);
    void reset();

private:
    struct Entry {
        int failures = 0;
        qint64 lastFailure = 0;
    };
    qint64 now() const;
    QHash<QString, Entry> m_entries;
    Clock m_clock;
    Sleeper m_sleeper;
};
