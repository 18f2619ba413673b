#include "AuditHandler.h"
#include "AuditCodec.h"
#include "LogFile.h"

using AuditCodec::scrambled;

namespace {
const QStringList AllCounters{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                              QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")};
// Two workstations counting the first audits of a day may deadlock on the
// new row's key; the loser runs again rather than refuse the sale.
constexpr int CounterAttempts = 5;

QVariantList lineValues(const SaleLine &l)
{
    return {scrambled(l.StoreNo),   scrambled(l.StoreDate), scrambled(l.GoodsPzwh), scrambled(l.GoodsTym),
            scrambled(l.GoodsId),   scrambled(l.GoodsJx),   scrambled(l.GoodsForm), scrambled(l.GoodsUnit),
            scrambled(l.GoodsCount), scrambled(l.GoodsPrice)};
}

const QString InsertLine = QStringLiteral(
    "INSERT INTO MessageQueueInfo (SellNo, AuditDate, GoodsPzwh, GoodsTym, GoodsId, GoodsJx, GoodsForm, GoodsUnit, "
    "GoodsCount, GoodsPrice) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

void CAuditHandler::fail(const QString &operation, const QString &error)
{
    m_lastError = error;
    logFailure(operation, error);
}

int CAuditHandler::IsRecipe(const QString &approvalNo, int &flag)
{
    Rows r;
    QString err;
    if (!run(Target::Store, QStringLiteral("SELECT 1 FROM RecipeEthicals WHERE ETH_PZWH = ? LIMIT 1"), {approvalNo},
             &r, err)) {
        fail(QStringLiteral("IsRecipe"), err);
        return 0;
    }
    flag = r.rows.isEmpty() ? 0 : 1;
    return 1;
}

int CAuditHandler::countDay(const QString &operation, const QString &shop, const QString &date,
                            const QStringList &cols, const QList<qint64> &add, const QString &logFormat)
{
    if (shop.trimmed().isEmpty() || date.trimmed().isEmpty())
        return 0;
    const QByteArray phrase = AuditCodec::counterPassPhrase();
    if (phrase.isEmpty()) {
        fail(operation, QStringLiteral("未设置计数口令"));
        return 0;
    }
    const AuditCodec::CounterCipher cipher(phrase);
    const QString lock = dialect() == Dialect::EmbeddedFile ? QString() : QStringLiteral(" FOR UPDATE");
    const QString select = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", "))
                           + QStringLiteral(" FROM AuditInfo WHERE DpNo = ? AND AuditDate = ?") + lock;
    QString insert;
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
    QVariantList insertArgs{shop, date};
    for (int i = 0; i < AllCounters.size(); ++i)
        insertArgs << cipher.encipher(0);
    QStringList sets;
    for (const QString &c : cols)
        sets << c + QStringLiteral(" = ?");
    const QString update = QStringLiteral("UPDATE AuditInfo SET ") + sets.join(QStringLiteral(", "))
                           + QStringLiteral(" WHERE DpNo = ? AND AuditDate = ?");

    QString err;
    for (int attempt = 1; attempt <= CounterAttempts; ++attempt) {
        err.clear();
        QList<qint64> values;
        bool ok = beginWrite(Target::Audit, err);
        if (ok) {
            Rows r;
            ok = run(Target::Audit, select, {shop, date}, &r, err);
            // The day's first operation: insert the row if it is still
            // missing (another workstation may just have), then lock it.
            if (ok && r.rows.isEmpty()) {
                ok = run(Target::Audit, insert, insertArgs, nullptr, err)
                     && run(Target::Audit, select, {shop, date}, &r, err);
                if (ok && r.rows.isEmpty()) {
                    ok = false;
                    err = QStringLiteral("AuditInfo 没有当日记录");
                }
            }
            for (int i = 0; ok && i < cols.size(); ++i) {
                const QVariant v = r.rows.first().value(i);
                const auto value = v.isNull() ? std::nullopt : cipher.decipher(v.toString());
                if (!value) {
                    // A damaged counter is not silently restarted from 0.
                    ok = false;
                    err = QStringLiteral("计数器 %1 不能解密（%2 %3）").arg(cols[i], shop, date);
                    break;
                }
                values << *value + add[i];
            }
            if (ok) {
                QVariantList args;
                for (qint64 v : values)
                    args << cipher.encipher(v);
                args << shop << date;
                ok = run(Target::Audit, update, args, nullptr, err) && commitWrite(Target::Audit, err);
            }
        }
        if (ok) {
            QString text = logFormat;
            for (qint64 v : values)
                text = text.arg(v);
            LogPrintf(1, text);
            return 1;
        }
        const bool again = retryable();
        rollbackWrite(Target::Audit);
        if (!again)
            break;
    }
    fail(operation, err);
    return 0;
}

int CAuditHandler::CheckRecord(const QString &shop, const QString &date, int n, int p)
{
    return countDay(QStringLiteral("CheckRecord"), shop, date,
                    {QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("F")}, {1, n, p},
                    QStringLiteral("C:%1 D:%2 F:%3"));
}

int CAuditHandler::SellRecord(const QString &shop, const QString &date, int n, int m, int p)
{
    return countDay(QStringLiteral("SellRecord"), shop, date,
                    {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("G")},
                    {1, n, m, p}, QStringLiteral("A:%1 B:%2 E:%3 G:%4"));
}

int CAuditHandler::AddMsgQueueInfo(const SaleLine &line)
{
    QString err;
    if (!run(Target::Audit, InsertLine, lineValues(line), nullptr, err)) {
        fail(QStringLiteral("AddMsgQueueInfo"), err);
        return 0;
    }
    return 1;
}

int CAuditHandler::AddMsgQueue(const QString &shop, const QString &date, const QString &apothecaryId,
                               const QString &apothecaryName, const QString &sellNo, const QList<SaleLine> &lines,
                               QueueFailure *failure)
{
    if (failure)
        *failure = QueueFailure::None;
    const QString bill = scrambled(sellNo);
    QString err;
    bool ok = beginWrite(Target::Audit, err)
              && run(Target::Audit, QStringLiteral("DELETE FROM MessageQueueInfo WHERE SellNo = ?"), {bill}, nullptr,
                     err)
              && run(Target::Audit, QStringLiteral("DELETE FROM MessageQueue WHERE SellNo = ?"), {bill}, nullptr, err)
              && run(Target::Audit,
                     QStringLiteral("INSERT INTO MessageQueue (DpNo, AuditDate, ApothecaryId, ApothecaryName, SellNo) "
                                    "VALUES (?, ?, ?, ?, ?)"),
                     {scrambled(shop), scrambled(date), scrambled(apothecaryId), scrambled(apothecaryName), bill},
                     nullptr, err);
    if (!ok) {
        rollbackWrite(Target::Audit);
        fail(QStringLiteral("AddMsgQueue"), err);
        if (failure)
            *failure = QueueFailure::Queue;
        return 0;
    }
    for (int i = 0; i < lines.size(); ++i) {
        const QString sql = i == m_failLine ? QStringLiteral("INSERT INTO MessageQueueInfoMissing VALUES (?)") : InsertLine;
        const QVariantList args = i == m_failLine ? QVariantList{bill} : lineValues(lines[i]);
        if (!run(Target::Audit, sql, args, nullptr, err)) {
            rollbackWrite(Target::Audit);
            fail(QStringLiteral("AddMsgQueueInfo"), err);
            if (failure)
                *failure = QueueFailure::Lines;
            return 0;
        }
    }
    if (!commitWrite(Target::Audit, err)) {
        rollbackWrite(Target::Audit);
        fail(QStringLiteral("AddMsgQueue"), err);
        if (failure)
            *failure = QueueFailure::Queue;
        return 0;
    }
    return 1;
}

int CAuditHandler::IsHaveSellNo(const QString &sellNo, QString &apothecaryName, QString &apothecaryId, int &flag)
{
    Rows r;
    QString err;
    if (!run(Target::Audit,
             QStringLiteral("SELECT ApothecaryId, ApothecaryName FROM MessageQueue WHERE SellNo = ?"),
             {scrambled(sellNo)}, &r, err)) {
        fail(QStringLiteral("IsHaveSellNo"), err);
        return 0;
    }
    if (r.rows.isEmpty()) {
        flag = 0;
        return 1;
    }
    const QVariantList &row = r.rows.first();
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
    if (!run(Target::Audit,
             QStringLiteral("SELECT 1 FROM MessageQueueInfo WHERE SellNo = ? AND GoodsPzwh = ? AND GoodsTym = ? AND "
                            "GoodsId = ? AND GoodsJx = ? AND GoodsForm = ? AND GoodsUnit = ? AND GoodsCount = ? LIMIT 1"),
             {scrambled(l.StoreNo), scrambled(l.GoodsPzwh), scrambled(l.GoodsTym), scrambled(l.GoodsId),
              scrambled(l.GoodsJx), scrambled(l.GoodsForm), scrambled(l.GoodsUnit), scrambled(l.GoodsCount)},
             &r, err)) {
        fail(QStringLiteral("IsHaveSellInfo"), err);
        return 0;
    }
    flag = r.rows.isEmpty() ? 0 : 1;
    return 1;
}

