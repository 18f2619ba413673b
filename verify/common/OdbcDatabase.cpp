/*
 * Runs SQL against a MariaDB server on a separate worker thread, so that a caller can stop waiting
 * when the time limit runs out. DriverConnect builds a connection text and hands it to Reconnect,
 * which starts a fresh worker and session; later calls wrap their ODBC work in a job and pass it
 * to onWorker. Jobs leave their results in shared holders, because a job may outlive the call that
 * started it. A time-out or close drops worker and session together. A write runs beginWrite, its
 * statements, then commitWrite or rollbackWrite, with autocommit off in between.
 */
#include "OdbcDatabase.h"
#include "AuditCodec.h"
#include "DbWorker.h"
#include "LogFile.h"

#include <memory>
#include <vector>

namespace {
// The pointer leads into the string's own zero-terminated buffer, which is what SQL_NTS relies on.
// It is valid only while that string lives unchanged, so callers keep a named copy or use it
// within one expression.
const SQLWCHAR *wide(const QString &s)
{
    return reinterpret_cast<const SQLWCHAR *>(s.utf16());
}

bool succeeded(SQLRETURN r)
{
    return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

// Doubling the closing brace keeps the value in one piece: a}b becomes {a}}b}, and a semicolon
// inside the braces does not start a new key.
QString braced(const QString &v)
{
    QString s = v;
    s.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + s + QLatin1Char('}');
}

// Reads one column of the current row as text; a NULL gives an invalid value.
bool readColumn(SQLHSTMT stmt, SQLUSMALLINT col, QVariant &out)
{
    QString text;
    std::vector<SQLWCHAR> buf(1024);
    for (;;) {
        SQLLEN ind = 0;
        // Each further call for the same column continues where the last one stopped.
        // SQL_SUCCESS_WITH_INFO means that more may follow, SQL_SUCCESS that this was the last
        // piece.
        const SQLRETURN r = SQLGetData(stmt, col, SQL_C_WCHAR, buf.data(), SQLLEN(buf.size() * sizeof(SQLWCHAR)), &ind);
        if (r == SQL_NO_DATA)
            break;
        if (!succeeded(r))
            return false;
        if (ind == SQL_NULL_DATA) {
            out = QVariant();
            return true;
        }
        // One place of the buffer goes to the terminator that the driver writes, so a piece holds
        // at most 1023 characters.
        const qsizetype avail = qsizetype(buf.size()) - 1;
        // The indicator gives the bytes that were left before this call, not the bytes delivered,
        // so it is capped. A text of 3000 characters reports 6000, then 3954, then 1908 bytes and
        // arrives as 1023, 1023 and 954 characters. SQL_NO_TOTAL means the driver does not know
        // the length, and the buffer is taken as full.
        const qsizetype got = ind == SQL_NO_TOTAL || ind / qsizetype(sizeof(SQLWCHAR)) > avail
                                  ? avail
                                  : qsizetype(ind / qsizetype(sizeof(SQLWCHAR)));
        text += QString::fromUtf16(reinterpret_cast<const char16_t *>(buf.data()), got);
        if (r == SQL_SUCCESS)
            break;
    }
    out = text;
    return true;
}

// Owns one statement handle for the length of a scope. Leftover results are drained before the
// handle is freed, so the connection is ready for the next statement. It must be created and
// destroyed inside a job, while the session's connection handle still exists.
class Statement {
public:
    explicit Statement(SQLHDBC dbc) { SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h); }
    ~Statement()
    {
        if (h) {
            while (SQLMoreResults(h) == SQL_SUCCESS) {
            }
            SQLFreeHandle(SQL_HANDLE_STMT, h);
        }
    }
    SQLHSTMT h = SQL_NULL_HSTMT;
};
}

CODBCDatabase::CODBCDatabase() = default;

CODBCDatabase::~CODBCDatabase()
{
    close();
}

// ODBC requires this order: disconnect, then free the connection, then the environment it was
// allocated from. Each step is skipped if the connect never got that far.
CODBCDatabase::Session::~Session()
{
    if (connected && dbc)
        SQLDisconnect(dbc);
    if (dbc)
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env)
        SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// The new limit governs the next wait at once, but the driver's own time-outs were fixed in the
// connection text and change only with the next DriverConnect.
void CODBCDatabase::setTimeLimit(int seconds)
{
    m_limitSeconds = std::max(1, seconds);
}

// Needs a worker and a session but not m_connected, because Reconnect uses it to make the
// connection in the first place. True means only that the job ran to its end; whether its work
// succeeded is in the job's own holder.
bool CODBCDatabase::onWorker(const std::function<void(Session &)> &job, QString &error)
{
    if (!m_worker || !m_session) {
        error = QStringLiteral("连接未打开");
        return false;
    }
    // The job takes its own reference to the session, so the handles outlive the reset below while
    // a late job still uses them.
    const std::shared_ptr<Session> session = m_session;
    if (m_worker->run([session, job] { job(*session); }, m_limitSeconds * 1000) == DbWorker::Wait::Done)
        return true;
    // The driver's own time-outs end the call in hand; the connection is
    // not used again, and its thread frees it when it is over.
    DbWorker::abandon(std::move(m_worker));
    m_session.reset();
    m_connected = false;
    timeLimitRanOut();
    error = QStringLiteral("服务器在 %1 秒内没有应答").arg(m_limitSeconds);
    LogPrintf(1, QStringLiteral("CODBCDatabase: %1").arg(error));
    return false;
}

void CODBCDatabase::close()
{
    // The worker disconnects and frees the handles on its own thread as it ends.
    m_worker.reset();
    m_session.reset();
    m_connected = false;
}

QString CODBCDatabase::connectionText(const QString &server, const QString &user, const QString &password,
                                      const QString &database, int limitSeconds)
{
    QString s = QStringLiteral("DRIVER={MariaDB Unicode};");
    if (server.startsWith(QLatin1Char('/')))
        s += QStringLiteral("SOCKET=") + braced(server) + QLatin1Char(';');
    else
        s += QStringLiteral("SERVER=") + braced(server) + QLatin1Char(';');
    s += QStringLiteral("UID=") + braced(user) + QStringLiteral(";PWD=") + braced(password)
         + QStringLiteral(";DATABASE=") + braced(database) + QLatin1Char(';');
    // A server that accepts and never speaks, or stops answering, ends the
    // driver's own wait, in the greeting as in any statement. It comes after
    // the caller's limit (which so always tells a server that does not
    // answer from one that refuses) and only frees a call given up already.
    const QString limit = QString::number(std::max(1, limitSeconds) + 2);
    // With a limit of 5 seconds all three driver time-outs become 7.
    s += QStringLiteral("CONN_TIMEOUT=") + limit + QStringLiteral(";READ_TIMEOUT=") + limit
         + QStringLiteral(";WRITE_TIMEOUT=") + limit + QLatin1Char(';');
    return s;
}

// A live connection to the same four values is kept. A dead one, or one to other values, is closed
// and replaced.
int CODBCDatabase::DriverConnect(const QString &server, const QString &user, const QString &password,
                                 const QString &database)
{
    if (m_connected) {
        auto alive = std::make_shared<bool>(false);
        QString error;
        // The driver asks the server: one that does not answer in time has
        // cost the limit already, and is not connected to again now.
        if (!onWorker(
                [alive](Session &s) {
                    // Starts as dead, so that only an explicit answer from the driver counts as
                    // alive.
                    SQLUINTEGER dead = SQL_CD_TRUE;
                    *alive = succeeded(SQLGetConnectAttr(s.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))
                             && dead == SQL_CD_FALSE;
                },
                error)) {
            LogPrintf(1, QStringLiteral("CODBCDatabase::DriverConnect(%1,%2,%3) failed! (%4)").arg(server, database, user, error));
            return 0;
        }
        if (*alive && server == m_server && user == m_user && password == m_password && database == m_database)
            return 1;
        close();
    }
    // Kept for the comparison above, which is made only while connected, so values of a failed
    // connect do no harm.
    m_server = server;
    m_user = user;
    m_password = password;
    m_database = database;
    const int ok = Reconnect(connectionText(server, user, password, database, m_limitSeconds));
    if (!ok)
        LogPrintf(1, QStringLiteral("CODBCDatabase::DriverConnect(%1,%2,%3) failed!").arg(server, database, user));
    return ok;
}

int CODBCDatabase::Reconnect(const QString &connText)
{
    close();
    // Worker and session are made anew for each connect, so nothing is shared with a job that ran
    // out of time earlier.
    m_worker = std::make_unique<DbWorker>();
    m_session = std::make_shared<Session>();
    auto ok = std::make_shared<bool>(false);
    // Copied for the job, which must not reach for this object: it may still run after the caller
    // has given up.
    const int limit = m_limitSeconds;
    QString error;
    const bool answered = onWorker(
        [ok, connText, limit](Session &s) {
            if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &s.env))) {
                LogPrintf(1, QStringLiteral("CODBCDatabase::Reconnect failed\n"));
                return;
            }
            // The ODBC version has to be set before a connection handle can be allocated from the
            // environment.
            SQLSetEnvAttr(s.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
            if (!succeeded(SQLAllocHandle(SQL_HANDLE_DBC, s.env, &s.dbc))) {
                LogPrintf(1, QStringLiteral("CODBCDatabase::Reconnect failed\n"));
                return;
            }
            // This attribute works only when set before the connect. It uses the same two seconds
            // of margin as connectionText, so the caller's wait runs out first.
            if (SQLSetConnectAttr(s.dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(limit + 2)), 0)
                != SQL_SUCCESS) {
                DumpOdbcError(SQL_HANDLE_DBC, s.dbc, QStringLiteral("CODBCDatabase::Reconnect failed\n"));
                return;
            }
            QString text = connText;
            const SQLRETURN r = SQLDriverConnectW(s.dbc, nullptr, const_cast<SQLWCHAR *>(wide(text)), SQL_NTS, nullptr,
                                                  0, nullptr, SQL_DRIVER_NOPROMPT);
            // Overwrite our copy of the text: it held the password.
            text.fill(QLatin1Char(' '));
            // Recorded in the session and not only in the caller's result: if the connect succeeds
            // after the caller gave up, the session's destructor still disconnects.
            s.connected = succeeded(r);
            if (!s.connected) {
                DumpOdbcError(SQL_HANDLE_DBC, s.dbc, QStringLiteral("CODBCDatabase::DriverConnect failed\n"));
                return;
            }
            // Counter rows are locked by key only: no gap locks between workstations.
            Statement st(s.dbc);
            SQLExecDirectW(st.h, const_cast<SQLWCHAR *>(wide(QStringLiteral(
                                     "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"))),
                           SQL_NTS);
            *ok = true;
        },
        error);
    // The order of the test matters: after a time-out the job may still be writing its flag, so
    // the flag is read only when the job has answered.
    m_connected = answered && *ok;
    if (!answered)
        LogPrintf(1, QStringLiteral("CODBCDatabase::DriverConnect failed\n") + error);
    if (!m_connected)
        close();
    return m_connected ? 1 : 0;
}

// Reads only the first record. The outputs are cleared beforehand, so a null handle or a handle
// without a record leaves empty texts and 0, which DumpOdbcError takes as nothing to log.
void CODBCDatabase::diagnostic(SQLSMALLINT handleType, SQLHANDLE handle, QString &state, int &native,
                               QString &message)
{
    // Five characters of SQLSTATE and the terminator.
    SQLWCHAR st[6] = {};
    SQLINTEGER nat = 0;
    SQLSMALLINT len = 0;
    std::vector<SQLWCHAR> msg(1024);
    state.clear();
    message.clear();
    native = 0;
    if (!handle || !succeeded(SQLGetDiagRecW(handleType, handle, 1, st, &nat, msg.data(), SQLSMALLINT(msg.size()), &len)))
        return;
    state = QString::fromUtf16(reinterpret_cast<const char16_t *>(st), 5);
    native = int(nat);
    // The driver reports the full length of the message even when it had to cut it, so the length
    // is capped at the 1023 characters that fit.
    message = QString::fromUtf16(reinterpret_cast<const char16_t *>(msg.data()),
                                 std::min<qsizetype>(len, qsizetype(msg.size()) - 1));
}

void CODBCDatabase::DumpOdbcError(SQLSMALLINT handleType, SQLHANDLE handle, const QString &title)
{
    LogPrintf(1, title);
    QString state, message;
    int native = 0;
    diagnostic(handleType, handle, state, native, message);
    if (state.isEmpty() && message.isEmpty())
        return;
    LogPrintf(1, QStringLiteral("szSqlState = %1\n").arg(state));
    LogPrintf(1, QStringLiteral("pfNativeError = %1\n").arg(native));
    LogPrintf(1, QStringLiteral("szErrorMsg = %1\n").arg(message));
    LogPrintf(1, QStringLiteral("pcbErrorMsg = %1\n\n").arg(message.size()));
}

CMySqlDBHandler::~CMySqlDBHandler() = default;

bool CMySqlDBHandler::run(Target, const QString &sql, const QVariantList &args, Rows *rows, QString &error)
{
    // Cleared first, so that a retry hint from an earlier statement never survives into a call
    // that fails for another reason or runs out of time.
    m_retryable = false;
    if (!m_connected) {
        error = QStringLiteral("连接未打开");
        return false;
    }
    // Filled on the worker and read by the caller only after onWorker returned true, so the two
    // never touch it at once.
    struct Out {
        bool ok = false;
        bool retryable = false;
        QString error;
        QList<QVariantList> rows;
    };
    auto out = std::make_shared<Out>();
    // The job gets this flag instead of the pointer, because the caller's rows may be gone by the
    // time a late job finishes.
    const bool wantRows = rows != nullptr;
    if (!onWorker(
            [out, sql, args, wantRows](Session &session) {
                Statement s(session.dbc);
                // Must run while the statement handle is open, since the diagnostic record belongs
                // to it.
                auto failed = [&]() {
                    QString state;
                    int native = 0;
                    diagnostic(SQL_HANDLE_STMT, s.h, state, native, out->error);
                    // SQLSTATE 40001 and native error 1213 are how MariaDB reports a deadlock. The
                    // server has then rolled the transaction back, so the whole transaction can be
                    // tried again, not just this statement.
                    out->retryable = state == QLatin1String("40001") || native == 1213;
                    out->error = QStringLiteral("%1 (%2, %3)").arg(out->error, state).arg(native);
                };
                QString text = sql;
                if (!succeeded(SQLPrepareW(s.h, const_cast<SQLWCHAR *>(wide(text)), SQL_NTS)))
                    return failed();
                // The bound buffers live until the statement has run.
                std::vector<QString> texts(size_t(args.size()));
                // All three arrays get their full size before the loop and must not grow in it:
                // SQLBindParameter keeps the addresses of the elements, and SQLExecute reads
                // through them.
                std::vector<SQLLEN> lens(size_t(args.size()));
                std::vector<qint64> ints(size_t(args.size()));
                for (qsizetype i = 0; i < args.size(); ++i) {
                    const QVariant &a = args[i];
                    // ODBC counts parameters from 1, so args[0] fills the first question mark.
                    const auto n = SQLUSMALLINT(i + 1);
                    SQLRETURN r;
                    // Only these two types travel as 64-bit integers; any other value goes as its
                    // text and is left to the server to convert.
                    if (a.typeId() == QMetaType::Int || a.typeId() == QMetaType::LongLong) {
                        ints[size_t(i)] = a.toLongLong();
                        lens[size_t(i)] = 0;
                        r = SQLBindParameter(s.h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                             &ints[size_t(i)], 0, &lens[size_t(i)]);
                    } else {
                        texts[size_t(i)] = a.toString();
                        const QString &t = texts[size_t(i)];
                        // The length is in bytes, so abc gives 6. A null value is sent as SQL NULL
                        // by the indicator alone.
                        lens[size_t(i)] = a.isNull() ? SQL_NULL_DATA : SQLLEN(t.size() * qsizetype(sizeof(SQLWCHAR)));
                        // The declared column size is at least 1, so that an empty text does not
                        // declare a size of zero.
                        r = SQLBindParameter(s.h, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                             SQLULEN(std::max<qsizetype>(t.size(), 1)), 0,
                                             const_cast<SQLWCHAR *>(wide(t)),
                                             SQLLEN(t.size() * qsizetype(sizeof(SQLWCHAR))), &lens[size_t(i)]);
                    }
                    if (!succeeded(r))
                        return failed();
                }
                const SQLRETURN r = SQLExecute(s.h);
                // SQL_NO_DATA is no failure here: an UPDATE or DELETE that matched no row may
                // return it.
                if (r != SQL_SUCCESS && r != SQL_NO_DATA && r != SQL_SUCCESS_WITH_INFO)
                    return failed();
                // Rows may be asked for only with a statement that yields a result set; for others
                // SQLFetch reports an error.
                if (wantRows) {
                    SQLSMALLINT cols = 0;
                    SQLNumResultCols(s.h, &cols);
                    for (;;) {
                        const SQLRETURN f = SQLFetch(s.h);
                        if (f == SQL_NO_DATA)
                            break;
                        if (!succeeded(f))
                            return failed();
                        QVariantList row;
                        // Columns count from 1 and are read in ascending order, which not every
                        // driver lets SQLGetData depart from.
                        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(cols); ++c) {
                            QVariant v;
                            if (!readColumn(s.h, c, v))
                                return failed();
                            row << v;
                        }
                        out->rows << row;
                    }
                }
                // Set last, so every early return above counts as a failure.
                out->ok = true;
            },
            error))
        return false;
    m_retryable = out->retryable;
    if (!out->ok) {
        error = out->error;
        return false;
    }
    // The caller's rows are replaced only on success; after a failure they are as they were.
    if (rows)
        rows->rows = std::move(out->rows);
    return true;
}

namespace {
// Switches autocommit on the worker; false with the reason when it fails.
bool setAutocommit(CODBCDatabase::Session &s, bool on, QString &error)
{
    if (succeeded(SQLSetConnectAttr(s.dbc, SQL_ATTR_AUTOCOMMIT,
                                    reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0)))
        return true;
    QString state;
    int native = 0;
    CODBCDatabase::diagnostic(SQL_HANDLE_DBC, s.dbc, state, native, error);
    return false;
}
}

// With autocommit off, the next statement opens a transaction that stays open until commitWrite or
// rollbackWrite ends it. When this fails, no transaction has been started.
bool CMySqlDBHandler::beginWrite(Target, QString &error)
{
    if (!m_connected) {
        error = QStringLiteral("连接未打开");
        return false;
    }
    auto out = std::make_shared<std::pair<bool, QString>>(false, QString());
    if (!onWorker(
            [out](Session &s) {
                out->first = setAutocommit(s, false, out->second);
                if (!out->first)
                    DumpOdbcError(SQL_HANDLE_DBC, s.dbc, QStringLiteral("设置事件手动 failed\n"));
            },
            error))
        return false;
    error = out->second;
    return out->first;
}

// If the commit is refused, autocommit stays off, and rollbackWrite is needed to end the
// transaction and switch it back on. After a time-out, false does not tell whether the server had
// already committed.
bool CMySqlDBHandler::commitWrite(Target, QString &error)
{
    if (!m_connected) {
        error = QStringLiteral("连接未打开");
        return false;
    }
    auto out = std::make_shared<std::pair<bool, QString>>(false, QString());
    if (!onWorker(
            [out](Session &s) {
                if (!succeeded(SQLEndTran(SQL_HANDLE_DBC, s.dbc, SQL_COMMIT))) {
                    QString state;
                    int native = 0;
                    diagnostic(SQL_HANDLE_DBC, s.dbc, state, native, out->second);
                    return;
                }
                QString ignored;
                // The commit already stands at this point, so the outcome of the switch does not
                // alter the result.
                setAutocommit(s, true, ignored);
                out->first = true;
            },
            error))
        return false;
    error = out->second;
    return out->first;
}

void CMySqlDBHandler::rollbackWrite(Target)
{
    // Nothing is left to undo without a connection: the server rolls back an open transaction when
    // its session ends.
    if (!m_connected)
        return;
    QString ignored;
    onWorker(
        [](Session &s) {
            SQLEndTran(SQL_HANDLE_DBC, s.dbc, SQL_ROLLBACK);
            QString e;
            setAutocommit(s, true, e);
        },
        ignored);
}

void CMySqlDBHandler::logFailure(const QString &operation, const QString &error)
{
    LogPrintf(1, operation + QStringLiteral(" failed\n"));
    LogPrintf(1, QStringLiteral("szErrorMsg = %1\n").arg(error));
}

namespace {
// A text cut to at most `bytes` bytes of the national code page, never
// inside a character.
QString cutAnsi(const QString &text, int bytes)
{
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is measured and copied as one character, so the cut cannot split it.
        const qsizetype len = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, len);
        const int n = int(AuditCodec::toAnsi(ch).size());
        // Stops at the first character that does not fit, so the result is a prefix of the text.
        // With a limit of 5 and characters of two bytes each, two are kept, because a third would
        // make 6.
        if (used + n > bytes)
            break;
        out += ch;
        used += n;
        i += len;
    }
    return out;
}
}

// Returns 1 when the query succeeded, even with no rows and so no callback, and 0 when it failed,
// before any callback. All rows are fetched first; the callback then runs on the calling thread.
int CMySqlDBHandler::GetApothecaryByMySql(const ApothecaryCallback &callback)
{
    if (!m_connected) {
        fail(QStringLiteral("GetApothecaryByMySql"), QStringLiteral("连接未打开"));
        return 0;
    }
    Rows r;
    QString err;
    if (!run(Target::Store,
                     QStringLiteral("SELECT Id, DisphId, DpName, CIdCard, CSex, Postion, CEntCode, BData1, BData2, "
                                    "BData3, BData4 FROM ApothecaryInfo ORDER BY Id"),
                     {}, &r, err)) {
        fail(QStringLiteral("GetApothecaryByMySql"), err);
        return 0;
    }
    for (const QVariantList &row : r.rows) {
        // The indexes below follow the order of the SELECT list, so a column added in the middle
        // shifts them. A NULL column becomes 0 or an empty text. The cuts count bytes: 19 bytes
        // hold nine characters of two bytes and one of a single byte.
        ApothecaryRecord rec;
        rec.Id = row.value(0).toInt();
        rec.DisphId = cutAnsi(row.value(1).toString(), 19);
        rec.DpName = cutAnsi(row.value(2).toString(), 19);
        rec.CIdCard = cutAnsi(row.value(3).toString(), 19);
        rec.CSex = cutAnsi(row.value(4).toString(), 5);
        rec.Postion = cutAnsi(row.value(5).toString(), 49);
        rec.CEntCode = cutAnsi(row.value(6).toString(), 19);
        for (int i = 0; i < 4; ++i) {
            // Each buffer has its full 1500 zeroed bytes even when the column is short or NULL,
            // because ScrambleTemplate below is given no length.
            rec.BData[i] = QByteArray(1500, '\0');
            // At two digits a byte, 1499 digits stay well inside the buffer.
            const QByteArray hex = row.value(7 + i).toString().left(1499).toLatin1();
            AuditCodec::HexToBytes(reinterpret_cast<unsigned char *>(rec.BData[i].data()), hex.constData(),
                                   int(hex.size()));
            AuditCodec::ScrambleTemplate(reinterpret_cast<unsigned char *>(rec.BData[i].data()));
        }
        callback(rec);
    }
    return 1;
}
