/*
 * Keeps each shop's daily audit counters and the queue of audited sales in the audit store, and
 * looks up approval numbers in the store's own tables. Operations send SQL with bound values
 * through exec, begin and commit, which count and time the handler's primitives. All counting goes
 * through countDay: it locks the day's row, deciphers, adds and enciphers again, and can mark a
 * bill or run writeQueue in the same transaction. Queue values are scrambled before they are
 * stored or compared, so lookups match scrambled text against scrambled text. An operation stopped
 * by a database error reports it through fail.
 */
#include "AuditHandler.h"
#include "AuditCodec.h"
#include "AuditTables.h"
#include "LogFile.h"

#include <QElapsedTimer>

using AuditCodec::scrambled;

namespace {
// Only the length of this list is used: countDay binds one enciphered zero per entry. It must
// therefore agree with the columns A to G spelled out in the AuditInfo insert.
const QStringList AllCounters{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                              QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")};
// Two workstations counting the first audits of a day may deadlock on the
// new row's key; the loser runs again rather than refuse the sale.
constexpr int CounterAttempts = 5;

// Gives the ten values in the column order of InsertLine, so StoreNo lands in SellNo and StoreDate
// in AuditDate. The order here and the order there must change together. writeQueue deletes by its
// own sellNo argument, so a line's StoreNo has to be that same bill number for a later replacement
// or withdrawal to find it.
QVariantList lineValues(const SaleLine &l)
{
    return {scrambled(l.StoreNo),   scrambled(l.StoreDate), scrambled(l.GoodsPzwh), scrambled(l.GoodsTym),
            scrambled(l.GoodsId),   scrambled(l.GoodsJx),   scrambled(l.GoodsForm), scrambled(l.GoodsUnit),
            scrambled(l.GoodsCount), scrambled(l.GoodsPrice)};
}

// A queued line holding the eight compared values of a sold line.
const QString QueuedLineMatch = QStringLiteral(
    "SellNo = ? AND GoodsPzwh = ? AND GoodsTym = ? AND GoodsId = ? AND GoodsJx = ? AND GoodsForm = ? AND "
    "GoodsUnit = ? AND GoodsCount = ?");

// The eight values in the order of the marks in QueuedLineMatch. StoreNo is compared with SellNo.
QVariantList queuedLineValues(const SaleLine &l)
{
    return {scrambled(l.StoreNo), scrambled(l.GoodsPzwh), scrambled(l.GoodsTym), scrambled(l.GoodsId),
            scrambled(l.GoodsJx), scrambled(l.GoodsForm), scrambled(l.GoodsUnit), scrambled(l.GoodsCount)};
}

// Ends with the marks of one row; writeQueue appends further groups of ten to insert several lines
// at once.
const QString InsertLine = QStringLiteral(
    "INSERT INTO MessageQueueInfo (SellNo, AuditDate, GoodsPzwh, GoodsTym, GoodsId, GoodsJx, GoodsForm, GoodsUnit, "
    "GoodsCount, GoodsPrice) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

void CAuditHandler::fail(const QString &operation, const QString &error)
{
    // Stored before logging, so that a handler's logFailure already sees this reason through
    // lastError().
    m_lastError = error;
    logFailure(operation, error);
}

bool CAuditHandler::exec(Target t, const QString &sql, const QVariantList &args, Rows *rows, QString &error)
{
    QElapsedTimer timer;
    timer.start();
    const bool ok = run(t, sql, args, rows, error);
    // Failed statements are counted and timed as well, since they also went to the engine.
    ++m_stats.statements;
    m_stats.statementNs += timer.nsecsElapsed();
    return ok;
}

bool CAuditHandler::begin(Target t, QString &error)
{
    QElapsedTimer timer;
    timer.start();
    const bool ok = beginWrite(t, error);
    ++m_stats.statements;
    m_stats.statementNs += timer.nsecsElapsed();
    return ok;
}

bool CAuditHandler::commit(Target t, QString &error)
{
    QElapsedTimer timer;
    timer.start();
    const bool ok = commitWrite(t, error);
    ++m_stats.statements;
    // A commit counts both as a statement and as a commit, but its time goes only to commitNs.
    // statementNs therefore covers every counted statement except the commits.
    ++m_stats.commits;
    m_stats.commitNs += timer.nsecsElapsed();
    return ok;
}

// The approval number is bound as it is, not scrambled, because this table belongs to the store
// and not to the audit. flag is written only after the query succeeded.
int CAuditHandler::IsRecipe(const QString &approvalNo, int &flag)
{
    Rows r;
    QString err;
    if (!exec(Target::Store, QStringLiteral("SELECT 1 FROM RecipeEthicals WHERE ETH_PZWH = ? LIMIT 1"), {approvalNo},
              &r, err)) {
        fail(QStringLiteral("IsRecipe"), err);
        return 0;
    }
    flag = r.rows.isEmpty() ? 0 : 1;
    return 1;
}

// Builds one SELECT without a FROM clause, with one CASE column per item, so the answer is a
// single row whose column i belongs to item from + i. The values of all items are bound one after
// another, hence values(i) must return exactly as many as match has marks. table and match become
// part of the SQL text and must come from constants, not from input. With count 0 nothing is sent
// and found stays empty.
bool CAuditHandler::existsEach(Target t, const QString &table, const QString &match, qsizetype count,
                               const std::function<QVariantList(qsizetype)> &values, const QString &operation,
                               bool untilMissing, QList<int> &found)
{
    // Each column compared by the engine as the one-item query compares it;
    // a few dozen items a statement keep it small.
    constexpr qsizetype Chunk = 50;
    const QString column = QStringLiteral("CASE WHEN EXISTS (SELECT 1 FROM ") + table + QStringLiteral(" WHERE ")
                           + match + QStringLiteral(") THEN 1 ELSE 0 END");
    found.clear();
    // With 120 items the chunks start at 0, 50 and 100 and hold 50, 50 and 20 items.
    for (qsizetype from = 0; from < count; from += Chunk) {
        const qsizetype n = std::min(Chunk, count - from);
        QStringList cols;
        QVariantList args;
        for (qsizetype i = 0; i < n; ++i) {
            cols << column;
            args += values(from + i);
        }
        Rows r;
        QString err;
        if (!exec(t, QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")), args, &r, err)
            || r.rows.size() != 1) {
            // The engine may report success and still not give the one expected row; err is then
            // empty and a text of our own takes its place.
            fail(operation, err.isEmpty() ? QStringLiteral("查询没有返回一行") : err);
            return false;
        }
        bool missing = false;
        for (qsizetype i = 0; i < n; ++i) {
            found << (r.rows.first().value(i).toInt() ? 1 : 0);
            missing = missing || !found.last();
        }
        // found is then shorter than count: if item 60 of 120 is the first one missing, it holds
        // 100 answers, up to the end of the second chunk. A caller that passes untilMissing may
        // not index it by item.
        if (untilMissing && missing)
            break;
    }
    return true;
}

int CAuditHandler::IsRecipeAll(const QStringList &approvalNos, QList<int> &flags)
{
    // Collected apart and handed over only on success, because existsEach clears and fills its
    // list even when a later chunk fails.
    QList<int> out;
    if (!existsEach(
            Target::Store, QStringLiteral("RecipeEthicals"), QStringLiteral("ETH_PZWH = ?"), approvalNos.size(),
            [&](qsizetype i) { return QVariantList{approvalNos[i]}; }, QStringLiteral("IsRecipe"), false, out))
        return 0;
    flags = out;
    return 1;
}

// Each attempt is a whole transaction: lock the day's row, ask whether the bill is already
// counted, decipher, add, write back, mark the bill, run extra, commit. Whatever fails rolls all
// of it back, so counters, mark and queue stand or fall together. cols and add must have the same
// length and order, and logFormat one placeholder per column.
int CAuditHandler::countDay(const QString &operation, const QString &shop, const QString &date,
                            const QStringList &cols, const QList<qint64> &add, const QString &logFormat,
                            const ExtraWrite &extra, QueueFailure *failure, const QString &onceFor)
{
    if (shop.trimmed().isEmpty() || date.trimmed().isEmpty())
        return 0;
    // Without the pass phrase the counters can be neither read nor written, so this ends before a
    // transaction is opened.
    const QByteArray phrase = AuditCodec::counterPassPhrase();
    if (phrase.isEmpty()) {
        fail(operation, QStringLiteral("未设置计数口令"));
        return 0;
    }
    const AuditCodec::CounterCipher cipher(phrase);
    // The row lock makes a second workstation wait until this one commits; otherwise both could
    // read 41 and both write 42, losing one audit. SQLite has no FOR UPDATE clause, so the
    // embedded store goes without it.
    const QString lock = dialect() == Dialect::EmbeddedFile ? QString() : QStringLiteral(" FOR UPDATE");
    const QString select = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", "))
                           + QStringLiteral(" FROM AuditInfo WHERE DpNo = ? AND AuditDate = ?") + lock;
    QString insert;
    // Every dialect must pass over a row that another workstation has just inserted. On Postgres
    // this matters doubly, as a duplicate key error would abort the whole transaction; its clause
    // stands at the end of the statement and is appended below.
    switch (dialect()) {
    case Dialect::EmbeddedFile:
        insert = QStringLiteral("INSERT OR IGNORE INTO");
        break;
    case Dialect::MariaDb:
        insert = QStringLiteral("INSERT IGNORE INTO");
        break;
    case Dialect::Postgres:
        insert = QStringLiteral("INSERT INTO");
        break;
    }
    insert += QStringLiteral(" AuditInfo (DpNo, AuditDate, A, B, C, D, E, F, G) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (dialect() == Dialect::Postgres)
        insert += QStringLiteral(" ON CONFLICT DO NOTHING");
    // A new row gets all seven counters as enciphered zeros, not only those in cols. A column left
    // NULL would be refused as undecipherable by the next operation that counts in it.
    QVariantList insertArgs{shop, date};
    for (int i = 0; i < AllCounters.size(); ++i)
        insertArgs << cipher.encipher(0);
    QStringList sets;
    for (const QString &c : cols)
        sets << c + QStringLiteral(" = ?");
    const QString update = QStringLiteral("UPDATE AuditInfo SET ") + sets.join(QStringLiteral(", "))
                           + QStringLiteral(" WHERE DpNo = ? AND AuditDate = ?");

    // Settled before the transaction begins, since recordedTableReady may create the table and
    // MariaDB commits an open transaction on CREATE TABLE. An empty key switches off both the
    // question and the mark below, and the sale is then counted on every call.
    const QString onceKey = onceFor.isEmpty() || !recordedTableReady() ? QString() : scrambled(onceFor);

    QString err, failedOperation;
    QueueFailure stoppedAt = QueueFailure::None;
    for (int attempt = 1; attempt <= CounterAttempts; ++attempt) {
        err.clear();
        // Set afresh for each attempt, because extra overwrites the operation and the table it
        // stopped at.
        failedOperation = operation;
        stoppedAt = QueueFailure::None;
        QList<qint64> values;
        bool counted = false;
        bool ok = begin(Target::Audit, err);
        if (ok) {
            Rows r;
            ok = exec(Target::Audit, select, {shop, date}, &r, err);
            // The day's first operation: insert the row if it is still
            // missing (another workstation may just have), then lock it.
            if (ok && r.rows.isEmpty()) {
                // The select is repeated because the insert may have been passed over: the row
                // then belongs to the other workstation, and its counters, perhaps no longer zero,
                // are the ones to add to.
                ok = exec(Target::Audit, insert, insertArgs, nullptr, err)
                     && exec(Target::Audit, select, {shop, date}, &r, err);
                if (ok && r.rows.isEmpty()) {
                    ok = false;
                    err = QStringLiteral("AuditInfo 没有当日记录");
                }
            }
            // Asked under the day's lock: counted already, the counters stay.
            if (ok && !onceKey.isEmpty()) {
                Rows seen;
                ok = exec(Target::Audit, QStringLiteral("SELECT 1 FROM SellRecorded WHERE SellNo = ?"), {onceKey},
                          &seen, err);
                // A bill counted before skips the update, the mark and extra, yet still goes
                // through the commit, which ends the transaction and releases the lock.
                counted = ok && !seen.rows.isEmpty();
            }
            for (int i = 0; ok && !counted && i < cols.size(); ++i) {
                const QVariant v = r.rows.first().value(i);
                // NULL is treated like text that does not decipher: the operation fails and the
                // row stays as it was.
                const auto value = v.isNull() ? std::nullopt : cipher.decipher(v.toString());
                if (!value) {
                    // A damaged counter is not silently restarted from 0.
                    ok = false;
                    err = QStringLiteral("计数器 %1 不能解密（%2 %3）").arg(cols[i], shop, date);
                    break;
                }
                // A stored 41 with a gain of 1 becomes 42. The sums are kept in the order of cols,
                // which is also the order of the marks in the update.
                values << *value + add[i];
            }
            if (ok && !counted) {
                QVariantList args;
                for (qint64 v : values)
                    args << cipher.encipher(v);
                args << shop << date;
                ok = exec(Target::Audit, update, args, nullptr, err);
                // Written in the counters' own transaction, so a bill is marked exactly when its
                // counts are kept.
                if (ok && !onceKey.isEmpty())
                    ok = exec(Target::Audit, QStringLiteral("INSERT INTO SellRecorded (SellNo, AuditDate) VALUES (?, ?)"),
                              {onceKey, date}, nullptr, err);
                if (ok && extra)
                    ok = extra(err, failedOperation, stoppedAt);
            }
            if (ok)
                ok = commit(Target::Audit, err);
        }
        if (ok && counted) {
            LogPrintf(1, QStringLiteral("%1: 单据已计数，计数不变").arg(operation));
            return 1;
        }
        if (ok) {
            QString text = logFormat;
            // Each arg() fills the lowest placeholder still left, so the values 5, 12 and 3 turn
            // "C:%1 D:%2 F:%3" into "C:5 D:12 F:3".
            for (qint64 v : values)
                text = text.arg(v);
            LogPrintf(1, text);
            return 1;
        }
        // Asked before the rollback, so that the answer concerns the step that failed.
        const bool again = retryable();
        rollbackWrite(Target::Audit);
        if (!again)
            break;
    }
    // Only the last attempt is reported; a deadlock overcome by a later attempt leaves no failure
    // behind.
    fail(failedOperation, err);
    if (failure)
        *failure = stoppedAt;
    return 0;
}

// Adds 1 to C, n to D and p to F. No bill is passed on, so each successful call counts.
int CAuditHandler::CheckRecord(const QString &shop, const QString &date, int n, int p)
{
    return countDay(QStringLiteral("CheckRecord"), shop, date,
                    {QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("F")}, {1, n, p},
                    QStringLiteral("C:%1 D:%2 F:%3"));
}

// The answer is remembered for the life of the handler, whether yes or no, so the table is looked
// for and the log line written only once. A query that fails is not remembered.
bool CAuditHandler::recordedTableReady()
{
    if (dialect() != Dialect::MariaDb)
        return true;   // laid out with the store (embedded) or by its schema step
    if (m_recordedTable)
        return *m_recordedTable;
    QString err;
    Rows r;
    const QString ask = QStringLiteral("SELECT 1 FROM information_schema.tables "
                                       "WHERE table_schema = DATABASE() AND table_name = 'SellRecorded'");
    if (!exec(Target::Audit, ask, {}, &r, err))
        return false;   // asked again at the next record
    if (r.rows.isEmpty()) {
        // The result is not looked at: the account may lack the right to create tables, and asking
        // again shows whether the table exists now.
        exec(Target::Audit, auditRecordedTableStatement(Dialect::MariaDb), {}, nullptr, err);
        r.rows.clear();
        if (!exec(Target::Audit, ask, {}, &r, err))
            return false;
    }
    m_recordedTable = !r.rows.isEmpty();
    if (!*m_recordedTable)
        LogPrintf(1, QStringLiteral("审方库缺少表 SellRecorded（%1），请重新运行 ordwell-mariadb.sql；销售计数照旧").arg(err));
    return *m_recordedTable;
}

// Adds 1 to A, n to B, m to E and p to G. An empty sellNo counts on every call.
int CAuditHandler::SellRecord(const QString &shop, const QString &date, int n, int m, int p, const QString &sellNo)
{
    return countDay(QStringLiteral("SellRecord"), shop, date,
                    {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("G")},
                    {1, n, m, p}, QStringLiteral("A:%1 B:%2 E:%3 G:%4"), {}, nullptr, sellNo);
}

// Starts no transaction and removes nothing. The table has no unique key, so the same line added
// twice is queued twice.
int CAuditHandler::AddMsgQueueInfo(const SaleLine &line)
{
    QString err;
    if (!exec(Target::Audit, InsertLine, lineValues(line), nullptr, err)) {
        fail(QStringLiteral("AddMsgQueueInfo"), err);
        return 0;
    }
    return 1;
}

// Must run between begin and commit: it deletes the bill's old rows first, and only the caller's
// rollback brings them back if a later insert fails. operation and failure are set ahead of each
// group of statements, so on a false return they already name the place. An empty list of lines
// leaves a queue row alone.
bool CAuditHandler::writeQueue(const QString &shop, const QString &date, const QString &apothecaryId,
                               const QString &apothecaryName, const QString &sellNo, const QList<SaleLine> &lines,
                               QString &error, QString &operation, QueueFailure &failure)
{
    const QString bill = scrambled(sellNo);
    operation = QStringLiteral("AddMsgQueue");
    failure = QueueFailure::Queue;
    if (!exec(Target::Audit, QStringLiteral("DELETE FROM MessageQueueInfo WHERE SellNo = ?"), {bill}, nullptr, error)
        || !exec(Target::Audit, QStringLiteral("DELETE FROM MessageQueue WHERE SellNo = ?"), {bill}, nullptr, error)
        || !exec(Target::Audit,
                 QStringLiteral("INSERT INTO MessageQueue (DpNo, AuditDate, ApothecaryId, ApothecaryName, SellNo) "
                                "VALUES (?, ?, ?, ?, ?)"),
                 {scrambled(shop), scrambled(date), scrambled(apothecaryId), scrambled(apothecaryName), bill}, nullptr,
                 error))
        return false;
    operation = QStringLiteral("AddMsgQueueInfo");
    failure = QueueFailure::Lines;
    // The lines go in a few rows a statement (one round trip for a sale).
    constexpr qsizetype Chunk = 50;
    const QString rowMarks = QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Without an injected failure this is the number of lines, and the loop writes them all. With
    // the failure set at 60 of 70 lines, rows 0 to 59 are inserted in chunks of 50 and 10 before
    // the failing statement is sent.
    const qsizetype failAt = m_failLine >= 0 && m_failLine < lines.size() ? m_failLine : lines.size();
    for (qsizetype from = 0; from < failAt; from += Chunk) {
        const qsizetype count = std::min(Chunk, failAt - from);
        QString sql = InsertLine;
        QVariantList args;
        for (qsizetype i = 0; i < count; ++i) {
            // InsertLine already has the marks for the first row. Three lines thus add two groups
            // and bind 30 values, and a full chunk binds 500.
            if (i > 0)
                sql += rowMarks;
            args += lineValues(lines[from + i]);
        }
        if (!exec(Target::Audit, sql, args, nullptr, error))
            return false;
    }
    // Names a table that the schema statements do not create, so the engine itself reports the
    // error and the rollback is exercised as with a real failure.
    if (failAt < lines.size()
        && !exec(Target::Audit, QStringLiteral("INSERT INTO MessageQueueInfoMissing VALUES (?)"), {bill}, nullptr,
                 error))
        return false;
    failure = QueueFailure::None;
    return true;
}

// Makes a single attempt, unlike countDay: a deadlock here is reported to the caller and not run
// again.
int CAuditHandler::AddMsgQueue(const QString &shop, const QString &date, const QString &apothecaryId,
                               const QString &apothecaryName, const QString &sellNo, const QList<SaleLine> &lines,
                               QueueFailure *failure)
{
    if (failure)
        *failure = QueueFailure::None;
    QString err, operation = QStringLiteral("AddMsgQueue");
    QueueFailure stoppedAt = QueueFailure::Queue;
    const bool ok = begin(Target::Audit, err)
                    && writeQueue(shop, date, apothecaryId, apothecaryName, sellNo, lines, err, operation, stoppedAt);
    if (ok) {
        if (commit(Target::Audit, err))
            return 1;
        // writeQueue has finished and left the operation at the lines and the failure at None, so
        // a failed commit has to be put down to the queue again.
        operation = QStringLiteral("AddMsgQueue");
        stoppedAt = QueueFailure::Queue;
    }
    rollbackWrite(Target::Audit);
    fail(operation, err);
    if (failure)
        *failure = stoppedAt;
    return 0;
}

// The queue is written by the extra step, after the counters and before the commit. When a
// deadlock makes countDay start over, writeQueue runs again from its deletes. The apothecary's id
// and name are passed empty, as no apothecary is given for such a sale.
int CAuditHandler::CheckRecordAndQueue(const QString &shop, const QString &date, int n, int p, const QString &sellNo,
                                       const QList<SaleLine> &lines, QueueFailure *failure)
{
    if (failure)
        *failure = QueueFailure::None;
    return countDay(
        QStringLiteral("CheckRecord"), shop, date, {QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("F")},
        {1, n, p}, QStringLiteral("C:%1 D:%2 F:%3"),
        [&](QString &error, QString &operation, QueueFailure &stoppedAt) {
            return writeQueue(shop, date, QString(), QString(), sellNo, lines, error, operation, stoppedAt);
        },
        failure);
}

// The lines go before the queue row, in the same order as in writeQueue. A DELETE that matches no
// row is no error, so an unknown bill also gives 1.
int CAuditHandler::WithdrawQueue(const QString &sellNo)
{
    const QString bill = scrambled(sellNo);
    QString err;
    const bool ok = begin(Target::Audit, err)
                    && exec(Target::Audit, QStringLiteral("DELETE FROM MessageQueueInfo WHERE SellNo = ?"), {bill}, nullptr, err)
                    && exec(Target::Audit, QStringLiteral("DELETE FROM MessageQueue WHERE SellNo = ?"), {bill}, nullptr, err)
                    && commit(Target::Audit, err);
    if (ok)
        return 1;
    rollbackWrite(Target::Audit);
    fail(QStringLiteral("WithdrawQueue"), err);
    return 0;
}

int CAuditHandler::IsHaveSellNo(const QString &sellNo, QString &apothecaryName, QString &apothecaryId, int &flag)
{
    Rows r;
    QString err;
    if (!exec(Target::Audit,
              QStringLiteral("SELECT ApothecaryId, ApothecaryName FROM MessageQueue WHERE SellNo = ?"),
              {scrambled(sellNo)}, &r, err)) {
        fail(QStringLiteral("IsHaveSellNo"), err);
        return 0;
    }
    // An unknown bill is an answer and not a failure: flag becomes 0, the result is 1, and name
    // and id keep what the caller had in them.
    if (r.rows.isEmpty()) {
        flag = 0;
        return 1;
    }
    const QVariantList &row = r.rows.first();
    // Both start empty, so a NULL column gives an empty text instead of the caller's old value.
    QString id, name;
    if (!row.value(0).isNull())
        AuditCodec::UnscrambleFromHex(id, row.value(0).toString());
    if (!row.value(1).isNull())
        AuditCodec::UnscrambleFromHex(name, row.value(1).toString());
    apothecaryId = id;
    apothecaryName = name;
    flag = 1;
    return 1;
}

int CAuditHandler::IsHaveSellInfo(const SaleLine &l, int &flag)
{
    Rows r;
    QString err;
    // One matching row is enough, so a line queued twice gives the same answer as one queued once.
    if (!exec(Target::Audit, QStringLiteral("SELECT 1 FROM MessageQueueInfo WHERE ") + QueuedLineMatch + QStringLiteral(" LIMIT 1"),
              queuedLineValues(l), &r, err)) {
        fail(QStringLiteral("IsHaveSellInfo"), err);
        return 0;
    }
    flag = r.rows.isEmpty() ? 0 : 1;
    return 1;
}


int CAuditHandler::IsHaveSellInfoAll(const QList<SaleLine> &lines, int &flag)
{
    // As IsHaveSellInfo line by line.
    QList<int> found;
    if (!existsEach(
            Target::Audit, QStringLiteral("MessageQueueInfo"), QueuedLineMatch, lines.size(),
            [&](qsizetype i) { return queuedLineValues(lines[i]); }, QStringLiteral("IsHaveSellInfo"), true, found))
        return 0;
    // The search may have stopped early, but then the last chunk holds a 0, so looking for a 0 is
    // enough. An empty list of lines gives flag 1.
    flag = found.contains(0) ? 0 : 1;
    return 1;
}
