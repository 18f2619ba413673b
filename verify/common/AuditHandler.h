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
#include <QVariant>
#include <QVariantList>
#include <functional>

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
    int SellRecord(const QString &shop, const QString &date, int n, int m, int p);
    // Writes the sale's queue row and all its lines in one transaction; an
    // earlier queue of the same bill is replaced only when this one is whole.
    int AddMsgQueue(const QString &shop, const QString &date, const QString &apothecaryId,
                    const QString &apothecaryName, const QString &sellNo, const QList<SaleLine> &lines,
                    QueueFailure *failure = nullptr);
    // Inserts one queued line (joins an open transaction).
    int AddMsgQueueInfo(const SaleLine &line);
    int IsHaveSellNo(const QString &sellNo, QString &apothecaryName, QString &apothecaryId, int &flag);
    // Whether a queued line holds exactly these eight values (bill number,
    // approval number, generic name, code, form, specification, unit,
    // quantity; the date and the price are not compared).
    int IsHaveSellInfo(const SaleLine &line, int &flag);

    // Tests only: the queued line at this position (from 0) fails to insert.
    void injectLineFailure(int index) { m_failLine = index; }

    // The last failure's reason, as logged (never a password).
    QString lastError() const { return m_lastError; }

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
    // Applies the counter rule under the row lock; `cols` are the counter
    // columns, `add` what each gains.
    int countDay(const QString &operation, const QString &shop, const QString &date, const QStringList &cols,
                 const QList<qint64> &add, const QString &logFormat);

    int m_failLine = -1;
    QString m_lastError;
};
