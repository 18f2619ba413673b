#include "PasswordThrottle.h"
#include "Connection.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Migrations.h"
#include "Procedures.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace {
const char *const LoginFailureV1 = R"SQL(
CREATE TABLE LoginFailure (
    UserKey VARCHAR(100) NOT NULL PRIMARY KEY,
    Failures INTEGER NOT NULL DEFAULT 0,
    LastFailure BIGINT NOT NULL DEFAULT 0
);
)SQL";

// One row per id however it was typed: ids compare without regard to case.
QString throttleKey(const QString &userId)
{
    return userId.trimmed().toUpper().left(100);
}

const QString LoginFailureRowSql = QStringLiteral("SELECT Failures, LastFailure FROM LoginFailure WHERE UserKey = ?");

// What is left at `at` of a wait of `delay` after the last failure. A clock
// set back (another workstation's) never shortens the wait.
qint64 throttleWaitLeft(qint64 delay, qint64 lastFailure, qint64 at)
{
    const qint64 passed = std::max<qint64>(0, at - lastFailure);
    return passed >= delay ? 0 : delay - passed;
}
}

LoginThrottle &LoginThrottle::instance()
{
    static LoginThrottle t;
    return t;
}

void LoginThrottle::registerSchema()
{
    Migrations::add(QStringLiteral("loginthrottle"), 1, QString::fromUtf8(LoginFailureV1));
}

void LoginThrottle::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void LoginThrottle::setSleeper(Sleeper sleeper)
{
    m_sleeper = std::move(sleeper);
}

qint64 LoginThrottle::delayAfter(int failures)
{
    if (failures < kFreeTries)
        return 0;
    const int doublings = failures - kFreeTries;
    return doublings >= 15 ? kMaxDelayMs : std::min<qint64>(kMaxDelayMs, qint64(1000) << doublings);
}

qint64 LoginThrottle::now(Connection &c) const
{
    if (m_clock)
        return m_clock();
    // Milliseconds since 1970 by the store's clock, the one all workstations share.
    const QString sql = c.engine() == Engine::Sqlite
                            ? QStringLiteral("SELECT CAST(ROUND((julianday('now') - 2440587.5) * 86400000.0) AS INTEGER)")
                            : QStringLiteral("SELECT CAST(FLOOR(EXTRACT(EPOCH FROM clock_timestamp()) * 1000) AS BIGINT)");
    return c.scalar(sql).toLongLong();
}

qint64 LoginThrottle::pendingDelay(Connection &c, const QString &userId)
{
    const RowSet rs = c.query(LoginFailureRowSql, {throttleKey(userId)});
    if (rs.isEmpty())
        return 0;
    const qint64 delay = delayAfter(rs.value(0, 0).toInt());
    if (delay == 0)
        return 0;
    return throttleWaitLeft(delay, rs.value(0, 1).toLongLong(), now(c));
}

qint64 LoginThrottle::claim(Connection &c, const QString &key)
{
    Transaction t(c);
    const RowSet rs = c.query(LoginFailureRowSql + Dialect::forUpdate(c.engine()), {key});
    const qint64 at = now(c);
    if (!rs.isEmpty()) {
        const qint64 left = throttleWaitLeft(delayAfter(rs.value(0, 0).toInt()), rs.value(0, 1).toLongLong(), at);
        if (left > 0)
            return left;
    }
    c.exec(QStringLiteral("INSERT INTO LoginFailure (UserKey, Failures, LastFailure) VALUES (?, 1, ?) "
                          "ON CONFLICT (UserKey) DO UPDATE SET Failures = LoginFailure.Failures + 1, "
                          "LastFailure = excluded.LastFailure"),
           {key, at});
    t.commit();
    return 0;
}

bool LoginThrottle::check(Connection &c, const Attempt &attempt, const std::function<bool()> &verify)
{
    if (c.inTransaction())
        throw DbError(QStringLiteral("事务中不能校验密码。"));
    const QString key = throttleKey(attempt.userId);
    for (;;) {
        const qint64 ms = claim(c, key);
        if (ms <= 0)
            break;
        if (attempt.waiting)
            attempt.waiting(true);
        if (m_sleeper) {
            m_sleeper(ms);
        } else {
            // The windows keep painting meanwhile; the caller takes no input.
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        if (attempt.waiting)
            attempt.waiting(false);
    }
    // The try was counted as a failure before it was made; a success takes that back.
    if (verify()) {
        c.exec(QStringLiteral("DELETE FROM LoginFailure WHERE UserKey = ?"), {key});
        return true;
    }
    // What was tried and by whom, never the typed text.
    try {
        Procedures::call(c, QStringLiteral("hsp_WriteOperationLog"),
                         {attempt.refusal.left(100), attempt.logUser.trimmed().left(4)});
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("LoginThrottle"), QStringLiteral("check"), e.text(), &e.dbErrors());
    }
    return false;
}
