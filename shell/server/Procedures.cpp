#include "Procedures.h"
#include "DbError.h"

#include <QHash>

namespace {
QHash<QString, ProcFn> &registry()
{
    static QHash<QString, ProcFn> r;
    return r;
}
}

void Procedures::add(const QString &name, ProcFn fn)
{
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

Money Procedures::argMoney(const QVariantList &args, int i)
{
    if (i >= args.size() || args[i].isNull())
        return Money();
    const QVariant &v = args[i];
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>();
    if (v.userType() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return Money();
        const auto m = Money::parse(t);
        if (!m)
            throw DbError(QStringLiteral("数值'%1'无效。").arg(v.toString()));
        return *m;
    }
    return Money::fromStored(v);
}
