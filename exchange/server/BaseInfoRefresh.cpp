#include "BaseInfoRefresh.h"
#include "ErrLog.h"
#include "Procedures.h"

#include <QFile>

#include <algorithm>

namespace {
using Exchange::ColType;

// One table to copy: the rows read at the source and the key whose values the
// copy replaces (empty: the whole table).
struct Copy {
    QString table;
    QString key;
    RowSet rows;
};

// The rows of `sql` + " IN (…)" for every value. `sql` ends where the value
// list begins; `lead` are the arguments before the list.
RowSet rowsFor(Connection &c, const QString &sql, const QVariantList &lead, const QStringList &values)
{
    QStringList columns;
    QVector<QVector<QVariant>> rows;
    Exchange::inBatches(values, [&](const QString &marks, const QVariantList &batch) {
        const RowSet part = c.query(sql + QStringLiteral(" IN (%1)").arg(marks), lead + batch);
        if (columns.isEmpty())
            columns = part.columns();
        for (int r = 0; r < part.count(); ++r)
            rows << part.row(r);
    });
    return RowSet(columns, rows);
}

// The distinct, non-empty values of a column of the drug list, in list order.
QStringList distinctOf(const RowSet &list, const QString &column)
{
    QStringList out;
    if (list.isEmpty())
        return out;
    const int col = list.columnIndex(column);
    if (col < 0)
        throw DbError(QStringLiteral("调拨药品列表没有列%1").arg(column));
    for (int r = 0; r < list.count(); ++r) {
        const QString v = list.value(r, col).toString().trimmed();
        if (!v.isEmpty() && !out.contains(v))
            out << v;
    }
    return out;
}
}

bool UpdateBaseInfo(Connection &local, Connection &source, const QString &storeId, short storeType,
                    const QString &transferNo, const QString &acceptFolder, QString *error)
{
    const QString store = storeId.trimmed();
    try {
        const QString folder = acceptFolder.isEmpty() ? Exchange::acceptFolder() : acceptFolder;
        // Everything is read from the source first, so the local transaction
        // waits on nobody.
        QVector<Copy> copies;
        for (const char *t : {"MediClass", "MediUnit", "StockList", "MediType"}) {
            const QString table = QLatin1String(t);
            copies.append({table, QString(), source.query(QStringLiteral("SELECT * FROM ") + table)});
        }
        const ProcResult list = Procedures::call(source, QStringLiteral("Lsp_BrowFdACTransMediInfo"), {transferNo});
        // A drug standing twice in the transfer is copied once.
        const QStringList drugs = distinctOf(list.rows, QStringLiteral("Mediid"));
        const QStringList rules = distinctOf(list.rows, QStringLiteral("unitconvertid"));
        const QStringList factories = distinctOf(list.rows, QStringLiteral("factid"));
        copies.append({QStringLiteral("BaseRate"), QStringLiteral("MediID"),
                       rowsFor(source, QStringLiteral("SELECT * FROM BaseRate WHERE MediID"), {}, drugs)});
        copies.append({QStringLiteral("MediInfo"), QStringLiteral("MediID"),
                       rowsFor(source, QStringLiteral("SELECT * FROM MediInfo WHERE MediID"), {}, drugs)});
        copies.append({QStringLiteral("UnitConvertForm"), QStringLiteral("UnitConvertID"),
                       rowsFor(source, QStringLiteral("SELECT * FROM UnitConvertForm WHERE UnitConvertID"), {}, rules)});
        copies.append({QStringLiteral("UnitConvertDetail"), QStringLiteral("UnitConvertId"),
                       rowsFor(source, QStringLiteral("SELECT * FROM UnitConvertDetail WHERE UnitConvertId"), {}, rules)});
        copies.append({QStringLiteral("Factory"), QStringLiteral("FactoryID"),
                       rowsFor(source, QStringLiteral("SELECT * FROM Factory WHERE FactoryID"), {}, factories)});
        const RowSet prices = rowsFor(source,
                                      QStringLiteral("SELECT MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2 "
                                                     "FROM MediPriceByFd WHERE FdID = ? AND MediID"),
                                      {store}, drugs);
        copies.append({QStringLiteral("MediPriceInfo"), QStringLiteral("MediID"), prices});
        // A drug the source has no prices of for this store keeps the store's
        // prices; it is only noted.
        QSet<QString> priced;
        for (int r = 0; r < prices.count(); ++r)
            priced.insert(prices.value(r, 0).toString().trimmed());
        for (const QString &d : drugs)
            if (!priced.contains(d))
                WriteErrLog(QStringLiteral("%1分店更新药品:%2价格信息总店MediPriceByFd不存在！！").arg(store, d),
                            QStringLiteral("不存在"), QStringLiteral("分店调拨确认更新药品信息"));

        QStringList paths;
        for (const Copy &c : copies) {
            if (c.rows.isEmpty()) {
                paths << QString();
                continue;
            }
            const QString path = Exchange::filePath(folder, c.table);
            Exchange::WriteExchangeFile(c.rows, path, store, Exchange::columnTypes(local, c.table, c.rows.columns()));
            paths << path;
        }
        // All copies or none: a confirmation never sees half its base data.
        Transaction t(local);
        for (int i = 0; i < copies.size(); ++i) {
            if (paths[i].isEmpty())
                continue;   // nothing at the source deletes nothing here
            Exchange::ClearLocalTable(local, paths[i], copies[i].table, copies[i].key, Exchange::ReplayKind::Transfer,
                                      storeType);
            Exchange::ImportFileRows(local, paths[i], copies[i].table, Exchange::ReplayKind::Transfer, storeType);
        }
        t.commit();
        for (const QString &p : paths)
            if (!p.isEmpty())
                QFile::remove(p);
        return true;
    } catch (const DbError &e) {
        if (error)
            *error = e.text();
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    return false;
}
