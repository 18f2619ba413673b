/*
 * Keeps one process-wide table of C++ procedures under lower-cased names and gives their bodies
 * shared argument and bill checks. A procedure must be added before it can be called; call hands
 * it the caller's connection and argument list by reference, so values it writes back reach the
 * caller. The bill helpers work in two steps: billHeader reads a state, then requireOpenBill or
 * refuseChecked turns that state into a DbError.
 */
#include "Procedures.h"
#include "DbError.h"

#include <QHash>
#include <QRegularExpression>

namespace {
QHash<QString, ProcFn> &registry()
{
    // Built on first use, so an add run during another file's static initialisation still finds a
    // constructed table.
    static QHash<QString, ProcFn> r;
    return r;
}
}

void Procedures::add(const QString &name, ProcFn fn)
{
    // A second add under the same name, in whatever case, replaces the first function.
    registry().insert(name.toLower(), std::move(fn));
}

bool Procedures::has(const QString &name)
{
    return registry().contains(name.toLower());
}

ProcResult Procedures::call(Connection &c, const QString &name, QVariantList &args)
{
    const auto it = registry().constFind(name.toLower());
    if (it == registry().cend())
        throw DbError(QStringLiteral("找不到存储过程 '%1'。").arg(name), 2812);
    return (*it)(c, args);
}

QString Procedures::argText(const QVariantList &args, int i)
{
    return i < args.size() ? args[i].toString() : QString();
}

int Procedures::argInt(const QVariantList &args, int i)
{
    return i < args.size() ? args[i].toInt() : 0;
}

Money Procedures::argMoney(const QVariantList &args, int i)
{
    if (i >= args.size() || args[i].isNull())
        return Money();
    const QVariant &v = args[i];
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>();
    // Text is parsed here, before the stored-count conversion at the end, which would otherwise
    // receive decimal text.
    if (v.userType() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return Money();
        const auto m = Money::parse(t);
        if (!m)
            throw DbError(QStringLiteral("数值'%1'无效。").arg(v.toString()));
        return *m;
    }
    if (v.userType() == QMetaType::Double || v.userType() == QMetaType::Float)
        throw DbError(QStringLiteral("价格须以定点数传入。"));
    return Money::fromStored(v);
}

QVariant Procedures::lineArg(const QVariantList &args, int pos, int i)
{
    const QVariant v = args.value(pos);
    if (v.typeId() == QMetaType::QVariantList)
        return v.toList().value(i);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().value(i);
    return v;
}

int Procedures::listSize(const QVariant &v)
{
    if (v.typeId() == QMetaType::QVariantList)
        return static_cast<int>(v.toList().size());
    if (v.typeId() == QMetaType::QStringList)
        return static_cast<int>(v.toStringList().size());
    return -1;
}

QString Procedures::emptyText(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}


namespace {
void requirePlainName(const QString &name)
{
    // Names go into the SQL text because placeholders bind only values; "Bill_1" passes, "1Bill"
    // and "a b" raise DbError.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw DbError(QStringLiteral("名称'%1'无效。").arg(name));
}
}

Procedures::BillHeaderState Procedures::billHeader(Connection &c, const QString &table, const QString &keyColumn,
                                                   const QString &formNo, bool lock, const QStringList &columns,
                                                   const QString &checkerColumn)
{
    requirePlainName(table);
    requirePlainName(keyColumn);
    requirePlainName(checkerColumn);
    // The checker goes first, so it is column 0 of the row and the caller's columns start at 1.
    QStringList select{checkerColumn};
    for (const QString &col : columns) {
        requirePlainName(col);
        select << col;
    }
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(select.join(QStringLiteral(", ")), table, keyColumn)
        + (lock ? Dialect::forUpdate(c.engine()) : QString());
    BillHeaderState s;
    s.row = c.query(sql, {formNo});
    if (!s.row.isEmpty()) {
        s.exists = true;
        // A null or blank checker counts as unchecked. Without a row both flags stay false.
        s.checked = !s.row.value(0, 0).toString().trimmed().isEmpty();
    }
    return s;
}

void Procedures::refuseChecked(const BillHeaderState &s, const QString &message)
{
    // A missing bill passes here too, which is why requireOpenBill tests existence first.
    if (s.checked)
        throw DbError(message);
}

void Procedures::requireOpenBill(const BillHeaderState &s, const QString &missing, const QString &checked)
{
    if (!s.exists)
        throw DbError(missing);
    refuseChecked(s, checked);
}
