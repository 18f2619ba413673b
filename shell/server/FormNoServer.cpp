#include "FormNoServer.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"

namespace {
constexpr int kSeqDigits = 6;
constexpr int kMaxNo = 20;

// Reads the counter row, creating it when missing, with the row locked for
// this transaction on the server engine (the embedded engine holds its write
// lock from the transaction's start).
QString lockedCounter(Connection &c, const QString &key, const QString &initial)
{
    const QString select = QStringLiteral("SELECT FormNo FROM FormNoBase WHERE FormType = ?") + Dialect::forUpdate(c.engine());
    QVariant v = c.scalar(select, {key});
    if (v.isValid())
        return v.toString().trimmed();
    // Two first drawers may meet here: the second one's insert does nothing
    // and it reads (and waits for) the first one's row.
    c.exec(QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES (?, ?) ON CONFLICT (FormType) DO NOTHING"),
           {key, initial});
    v = c.scalar(select, {key});
    if (!v.isValid())
        throw DbError(QStringLiteral("计数器 '%1' 无法建立。").arg(key));
    return v.toString().trimmed();
}

void storeCounter(Connection &c, const QString &key, const QString &value)
{
    c.exec(QStringLiteral("UPDATE FormNoBase SET FormNo = ? WHERE FormType = ?"), {value, key});
}
}

QString FormNoServer::nextCode(const QString &code)
{
    int start = static_cast<int>(code.size());
    while (start > 0 && code.at(start - 1).unicode() < 0x80 && code.at(start - 1).isDigit())
        --start;
    const QString digits = code.mid(start);
    if (digits.isEmpty())
        return code + QStringLiteral("00001");
    QString next = digits;
    int i = static_cast<int>(next.size()) - 1;
    for (; i >= 0; --i) {
        if (next[i] == QLatin1Char('9')) {
            next[i] = QLatin1Char('0');
        } else {
            next[i] = QChar(next[i].unicode() + 1);
            break;
        }
    }
    if (i < 0)
        next.prepend(QLatin1Char('1'));
    return code.left(start) + next;
}

namespace {
// hsp_GetNextNo(@FormType, @ShopID, @FormNo output)
ProcResult hsp_GetNextNo(Connection &c, QVariantList &args)
{
    const QString prefix = Procedures::argText(args, 0).trimmed();
    const QString shop = Procedures::argText(args, 1).trimmed();
    const QString no = FormNoServer::drawBillNo(c, prefix, shop, QDate::currentDate());
    while (args.size() < 3)
        args << QVariant();
    args[2] = no;
    return ProcResult::ok(0);
}

// Lsp_SelClassId(@Type, @sType): one row "classid" with the next code.
ProcResult Lsp_SelClassId(Connection &c, QVariantList &args)
{
    const QString key = Procedures::argText(args, 0).trimmed();
    if (key.isEmpty())
        return ProcResult::withRows(RowSet({QStringLiteral("classid")}, {}));
    const QString code = FormNoServer::drawCode(c, key);
    return ProcResult::withRows(RowSet({QStringLiteral("classid")}, {{QVariant(code)}}));
}
}

QString FormNoServer::drawBillNo(Connection &c, const QString &prefix, const QString &shopId, const QDate &today)
{
    if (prefix.isEmpty())
        throw DbError(QStringLiteral("单据类型为空，不能生成单据号。"));
    if (shopId.isEmpty())
        throw DbError(QStringLiteral("门店编号为空，不能生成单据号。"));
    const QString day = today.toString(QStringLiteral("yyyyMMdd"));
    if (prefix.size() + day.size() + kSeqDigits + shopId.size() > kMaxNo)
        throw DbError(QStringLiteral("单据号超过%1位。").arg(kMaxNo));

    const QString key = prefix + shopId;
    // The usual draw in one statement: a counter of the usual shape (a day
    // and six digits, not used up) counts on, or starts again on a later
    // day. A missing counter or one of another shape takes the road below.
    const QString digits = c.engine() == Engine::Postgres ? QStringLiteral("FormNo ~ '^[0-9]{14}$'")
                                                          : QStringLiteral("LENGTH(FormNo) = 14 AND FormNo NOT GLOB '*[^0-9]*'");
    const QVariant drawn = c.scalar(
        QStringLiteral("UPDATE FormNoBase SET FormNo = CASE WHEN FormNo >= ? THEN CAST(CAST(FormNo AS BIGINT) + 1 AS VARCHAR(20)) "
                       "ELSE ? END WHERE FormType = ? AND %1 AND SUBSTR(FormNo, 9, 6) <> '999999' RETURNING FormNo")
            .arg(digits),
        {day + QString(kSeqDigits, QLatin1Char('0')), day + QString(kSeqDigits - 1, QLatin1Char('0')) + QLatin1Char('1'), key});
    if (drawn.isValid()) {
        const QString value = drawn.toString().trimmed();
        return prefix + value + shopId;
    }
    Transaction t(c);
    // The running value is the day and the last number drawn on it.
    const QString current = lockedCounter(c, key, day + QString(kSeqDigits, QLatin1Char('0')));
    QString counterDay = current.left(8);
    qlonglong seq = current.mid(8).toLongLong();
    bool ok = false;
    counterDay.toLongLong(&ok);
    if (!ok || counterDay.size() != 8 || counterDay < day) {
        // A new day (or a value not of this shape) starts again at 1. A clock
        // set back keeps counting on the later day, so no number repeats.
        counterDay = day;
        seq = 0;
    }
    ++seq;
    if (seq >= 1000000)
        throw DbError(QStringLiteral("今天的单据号已经用完。"));
    const QString seqText = QStringLiteral("%1").arg(seq, kSeqDigits, 10, QLatin1Char('0'));
    storeCounter(c, key, counterDay + seqText);
    t.commit();
    return prefix + counterDay + seqText + shopId;
}

QString FormNoServer::drawCode(Connection &c, const QString &key)
{
    if (key.trimmed().isEmpty())
        return QString();
    Transaction t(c);
    QString current = lockedCounter(c, key, QStringLiteral("00001"));
    if (current.isEmpty())
        current = QStringLiteral("00001");
    storeCounter(c, key, nextCode(current));
    t.commit();
    return current;
}

void FormNoServer::registerAll()
{
    Procedures::add(QStringLiteral("hsp_GetNextNo"), hsp_GetNextNo);
    Procedures::add(QStringLiteral("Lsp_SelClassId"), Lsp_SelClassId);
    DataEnv::addCommand({QStringLiteral("GetNextNo"), CmdKind::Procedure, QStringLiteral("hsp_GetNextNo"),
                         {{QStringLiteral("@FormType"), ParamType::Text, 10},
                          {QStringLiteral("@ShopID"), ParamType::Text, 4},
                          {QStringLiteral("@FormNo"), ParamType::Text, 20, ParamDir::InOut}},
                         false});
    // Store list of the branch combos, leaving one store out.
    DataEnv::addCommand({QStringLiteral("Fdinfo"), CmdKind::Select,
                         QStringLiteral("SELECT fdid, fdname FROM FdInfo WHERE fdid <> ? ORDER BY fdid"),
                         {{QStringLiteral("Param1"), ParamType::Text, 10}}, true});
}
