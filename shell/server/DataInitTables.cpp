/*
 * Keeps one process-wide registry of tables to clear and deletes their rows on request. The add
 * functions fill a list per lower-cased base name, one for business data and one for stock. The
 * getters hand back copies of these lists, and such a list is what empty() works through. empty()
 * does not check the operator; requireOperator() is a separate call that throws on refusal.
 */
#include "DataInitTables.h"
#include "Connection.h"
#include "DbError.h"
#include "ShellServer.h"

#include <QRegularExpression>

#include <QHash>

namespace {
struct Registry {
    QHash<QString, QVector<DataInitTables::Entry>> base;   // by lower-cased name
    QVector<DataInitTables::Entry> useData;
    QVector<DataInitTables::Entry> stock;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// Registration runs again for every database a test migrates: each table once.
void addOnce(QVector<DataInitTables::Entry> &list, const QString &table, const QString &keepWhere)
{
    // The first registration wins: the same table added again with another `keepWhere` keeps its
    // first condition and its place in the order.
    for (const DataInitTables::Entry &e : std::as_const(list))
        if (e.table.compare(table, Qt::CaseInsensitive) == 0)
            return;
    list.append({table, keepWhere});
}
}

void DataInitTables::addBase(const QString &name, const QStringList &tables)
{
    // A name's list comes into being with its first table, so an empty `tables` does not make a
    // new name known to hasBase().
    for (const QString &t : tables)
        addOnce(registry().base[name.toLower()], t, QString());
}

void DataInitTables::addBaseKeeping(const QString &name, const QString &table, const QString &keepWhere)
{
    addOnce(registry().base[name.toLower()], table, keepWhere);
}

void DataInitTables::addUseData(const QStringList &tables)
{
    for (const QString &t : tables)
        addOnce(registry().useData, t, QString());
}

void DataInitTables::addStock(const QStringList &tables)
{
    for (const QString &t : tables)
        addOnce(registry().stock, t, QString());
}

bool DataInitTables::hasBase(const QString &name)
{
    return registry().base.contains(name.trimmed().toLower());
}

QVector<DataInitTables::Entry> DataInitTables::base(const QString &name)
{
    // An unknown name gives an empty list, for which empty() deletes nothing.
    return registry().base.value(name.trimmed().toLower());
}

QVector<DataInitTables::Entry> DataInitTables::useData()
{
    return registry().useData;
}

QVector<DataInitTables::Entry> DataInitTables::stock()
{
    return registry().stock;
}

void DataInitTables::requireOperator(Connection &c, const QString &operId)
{
    static const int RightDataInit = 35;
    if (!ShellServer::enabledUserHolds(c, operId, RightDataInit))
        throw DbError(QStringLiteral("你没有此权限！！"));
}

void DataInitTables::empty(Connection &c, const QVector<Entry> &entries)
{
    Transaction t(c);
    // Table names and conditions come from the registering subsystems alone;
    // names stay unquoted so that both engines fold them as they did at CREATE.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (const Entry &e : entries) {
        if (!plainName.match(e.table).hasMatch())
            throw DbError(QStringLiteral("表名无效：%1").arg(e.table));
        QString sql = QStringLiteral("DELETE FROM ") + e.table;
        // The parentheses negate the condition as a whole, also one with OR in it. A row for which
        // it evaluates to NULL is kept too, since NOT NULL is not true.
        if (!e.keepWhere.isEmpty())
            sql += QStringLiteral(" WHERE NOT (") + e.keepWhere + QLatin1Char(')');
        c.exec(sql);
    }
    t.commit();
}
