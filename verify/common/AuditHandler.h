#pragma once
// The operations both data handlers of the verification libraries offer (the
// store's own engine through Qt SQL, MariaDB through ODBC), written once over
// a few primitives each handler supplies. Every operation returns 1 on
// success and 0 on failure, logs its failure, and leaves its outputs as they
// were. Every value is bound; stored values are scrambled or enciphered
// (AuditCodec).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <optional>

// One sold line as the counter hands it over.
struct SaleLine {
    QString StoreNo, StoreDate, GoodsPzwh, GoodsTym, GoodsId, GoodsJx, GoodsForm, GoodsUnit, GoodsCount, GoodsPrice;
};

// One row of apothecaryinfo; the templates already restored by ScrambleTemplate.
struct ApothecaryRecord {
    int Id = 0;
    QString DisphId, DpName, CIdCard, CSex, Postion, CEntCode;
    QByteArray BData[4];
};
using ApothecaryCallback = std::function<void(const ApothecaryRecord &)>;

class CAuditHandler {
public:
    enum class Dialect { EmbeddedFile, Postgres, MariaDb };
    // Where a statement goes: the store's tables, or the audit's own
    // (AuditInfo and the queue; a file of their own beside an embedded store).
    enum class Target { Store, Audit };
    // Which table a failed queue write stopped at.
    enum class QueueFailure { None, Queue, Lines };

    virtual ~CAuditHandler() = default;

    int IsRecipe(const QString &approvalNo, int &flag);
    int CheckRecord(const QString &shop, const QString &date, int n, int p);
    // With the bill: counted once, in the counters' own transaction; the
    // record of a bill counted before changes nothing and succeeds.
    int SellRecord(const QString &shop, const QString &date, int n, int m, int p, const QString &sellNo = QString());
    // Writes the sale's queue row and all its lines in one transaction; an
    // earlier queue of the same bill is replaced only when this one is whole.
    int AddMsgQueue(const QString &shop, const QString &date, const QString &apothecaryId,
                    const QString &apothecaryName, const QString &sellNo, const QList<SaleLine> &lines,
                    QueueFailure *failure = nullptr);
    // Inserts one queued line (joins an open transaction).
    int AddMsgQueueInfo(const SaleLine &line);
    int IsHaveSellNo(const QString &sellNo, QString &apothecaryName, QString &apothecaryId, int &flag);
    // Removes the sale's queue row and lines in one transaction (a sale that
    // never committed); 1 also when nothing was queued.
    int WithdrawQueue(const QString &sellNo);
    // Whether a queued line holds exactly these eight values (bill number,
    // approval number, generic name, code, form, specification, unit,
    // quantity; the date and the price are not compared).
    int IsHaveSellInfo(const SaleLine &line, int &flag);

    // The same answers for several values in one lookup each (one round
    // trip to a server instead of one a line): `flags` gets IsRecipe's
    // flag of each approval number; `flag` of IsHaveSellInfoAll is 1 when
    // every line is queued.
    int IsRecipeAll(const QStringList &approvalNos, QList<int> &flags);
    int IsHaveSellInfoAll(const QList<SaleLine> &lines, int &flag);
    // The audit of a sale without prescription lines: CheckRecord's counting
    // and AddMsgQueue's queue in one transaction, so the sale costs one
    // commit, and a queue that cannot be written counts nothing.
    int CheckRecordAndQueue(const QString &shop, const QString &date, int n, int p, const QString &sellNo,
                            const QList<SaleLine> &lines, QueueFailure *failure = nullptr);

    // What the handler sent since the last reset: statements (each a round
    // trip to a server, BEGIN and COMMIT included), commits, connections
    // opened and statements prepared, with the time each kind took.
    struct Stats {
        int statements = 0, commits = 0, opens = 0, prepares = 0;
        qint64 statementNs = 0, commitNs = 0, openNs = 0;
    };
    const Stats &stats() const { return m_stats; }
    void resetStats() { m_stats = Stats(); }

    // Tests only: the queued line at this position (from 0) fails to insert.
    void injectLineFailure(int index) { m_failLine = index; }

    // The last failure's reason, as logged (never a password).
    QString lastError() const { return m_lastError; }
    // True when a call since the last clearTimedOut() failed because the
    // server did not answer within the time limit.
    bool timedOut() const { return m_timedOut; }
    void clearTimedOut() { m_timedOut = false; }

protected:
    struct Rows {
        QList<QVariantList> rows;
    };
    virtual Dialect dialect() const = 0;
    // Runs one statement with bound values; reads the rows into `rows` when given.
    virtual bool run(Target t, const QString &sql, const QVariantList &args, Rows *rows, QString &error) = 0;
    virtual bool beginWrite(Target t, QString &error) = 0;
    virtual bool commitWrite(Target t, QString &error) = 0;
    virtual void rollbackWrite(Target t) = 0;
    // True when the failure was a deadlock or serialisation failure worth a retry.
    virtual bool retryable() const { return false; }
    // Logs an operation's failure in the handler's own form.
    virtual void logFailure(const QString &operation, const QString &error) = 0;

    void fail(const QString &operation, const QString &error);
    // A step written inside countDay's transaction after the counters; on
    // failure it names the operation and the table it stopped at.
    using ExtraWrite = std::function<bool(QString &error, QString &operation, QueueFailure &failure)>;
    // Applies the counter rule under the row lock; `cols` are the counter
    // columns, `add` what each gains.
    // With `onceFor` (a bill) the counting is made once for that bill
    // (table SellRecorded); again, it changes nothing and succeeds.
    int countDay(const QString &operation, const QString &shop, const QString &date, const QStringList &cols,
                 const QList<qint64> &add, const QString &logFormat, const ExtraWrite &extra = {},
                 QueueFailure *failure = nullptr, const QString &onceFor = QString());
    // Replaces the bill's queue inside an open transaction.
    bool writeQueue(const QString &shop, const QString &date, const QString &apothecaryId,
                    const QString &apothecaryName, const QString &sellNo, const QList<SaleLine> &lines,
                    QString &error, QString &operation, QueueFailure &failure);
    // For each of `count` items whether a row of `table` matches `match`
    // (bound with values(i)), a few dozen items a statement as one row of
    // EXISTS columns; with `untilMissing` it stops after the chunk holding
    // the first item without a row. False (logged under `operation`) on a
    // failure.
    bool existsEach(Target t, const QString &table, const QString &match, qsizetype count,
                    const std::function<QVariantList(qsizetype)> &values, const QString &operation,
                    bool untilMissing, QList<int> &found);
    // run, beginWrite and commitWrite, counted and timed.
    bool exec(Target t, const QString &sql, const QVariantList &args, Rows *rows, QString &error);
    bool begin(Target t, QString &error);
    bool commit(Target t, QString &error);

    // Whether the audit store holds SellRecorded. A MariaDB store laid out by
    // an earlier script lacks it until the script runs again: the table is
    // made here when the account may, else the counting goes on as before
    // (a record made again counts again) and the log says why.
    bool recordedTableReady();

    int m_failLine = -1;
    std::optional<bool> m_recordedTable;
    QString m_lastError;
    bool m_timedOut = false;
    Stats m_stats;
};
