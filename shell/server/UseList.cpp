#include "UseList.h"
#include "Connection.h"

#include <QHash>
#include <QRegularExpression>
#include <stdexcept>

namespace {
QHash<QString, QVector<UseList::Use>> &lists()
{
    static QHash<QString, QVector<UseList::Use>> l;
    return l;
}
}

void UseList::add(const QString &key, const QString &table, const QString &column)
{
    // Plain names only: they are written into the statement unquoted, so both
    // engines fold them the same way the schema's own names are folded.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(table).hasMatch() || !plain.match(column).hasMatch())
        throw std::invalid_argument("UseList: not a plain table or column name");
    QVector<Use> &l = lists()[key.toLower()];
    for (const Use &u : l)
        if (u.table.compare(table, Qt::CaseInsensitive) == 0 && u.column.compare(column, Qt::CaseInsensitive) == 0)
            return;
    l.append({table, column});
}

QVector<UseList::Use> UseList::uses(const QString &key)
{
    return lists().value(key.toLower());
}

QString UseList::firstUse(Connection &c, const QString &key, const QString &value)
{
    for (const Use &u : uses(key)) {
        // Table and column are registered plain names; the value is bound.
        const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(u.table, u.column);
        if (c.scalar(sql, {value}).isValid())
            return u.table;
    }
    return QString();
}

bool UseList::deleteUnlessUsed(Connection &c, const QString &key, const QString &table, const QString &value)
{
    Transaction t(c);
    // Locked first: a workstation making the first use of the row holds a
    // share lock on it until it commits, so the test below then sees its row.
    c.query(QStringLiteral("SELECT %2 FROM %1 WHERE %2 = ?").arg(table, key) + Dialect::forUpdate(c.engine()), {value});
    if (!firstUse(c, key, value).isEmpty()) {
        t.commit();
        return false;
    }
    // Table and key are the program's own names; the value is bound.
    c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, key), {value});
    t.commit();
    return true;
}

bool UseList::lockForUse(Connection &c, const QString &key, const QString &table, const QString &value)
{
    const QString share = c.engine() == Engine::Postgres ? QStringLiteral(" FOR KEY SHARE") : QString();
    return c.scalar(QStringLiteral("SELECT %2 FROM %1 WHERE %2 = ?%3").arg(table, key, share), {value}).isValid();
}
