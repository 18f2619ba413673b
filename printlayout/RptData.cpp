/*
 * Holds report rows as a plain table of values, copied out of a recordset, an item model or a list
 * of records, so printing doesn't go back to the source. The factory functions all end in the
 * constructor, which builds the lower-cased name index that column() and value() look up. Lookups
 * that miss give an invalid QVariant instead of failing.
 */
#include "RptData.h"
#include "Money.h"
#include "RowSet.h"

#include <QAbstractItemModel>

namespace Rpt {

DataSource::DataSource(QStringList columns, QVector<QVector<QVariant>> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows))
{
    index();
}

// The first column wins when names differ only in case: ID, Qty, id leaves "id" pointing at column
// 0, and column 2 stays reachable by number only.
void DataSource::index()
{
    m_index.clear();
    for (int i = 0; i < m_columns.size(); ++i) {
        const QString key = m_columns.at(i).toLower();
        if (!m_index.contains(key))
            m_index.insert(key, i);
    }
}

DataSource DataSource::fromRowSet(const RowSet &rs)
{
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r)
        rows << rs.row(r);
    return DataSource(rs.columns(), std::move(rows));
}

DataSource DataSource::fromRowSetExact(const RowSet &rs)
{
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row = rs.row(r);
        for (QVariant &v : row)
            if (v.metaType() == QMetaType::fromType<Money>())
                v = v.value<Money>().toPlainString();
        rows << row;
    }
    return DataSource(rs.columns(), std::move(rows));
}

// Reads the model's top-level rows only, and takes the formatted display text, not the underlying
// values.
DataSource DataSource::fromModel(const QAbstractItemModel &model)
{
    QStringList cols;
    for (int c = 0; c < model.columnCount(); ++c)
        cols << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QVector<QVector<QVariant>> rows;
    rows.reserve(model.rowCount());
    for (int r = 0; r < model.rowCount(); ++r) {
        QVector<QVariant> row;
        row.reserve(cols.size());
        for (int c = 0; c < cols.size(); ++c)
            row << model.data(model.index(r, c), Qt::DisplayRole);
        rows << row;
    }
    return DataSource(cols, std::move(rows));
}

// A QVariantMap iterates in key order, so records {b, a} and {c} give columns a, b, c. A record
// lacking a key gets an invalid QVariant there, which keeps the rows equally long.
DataSource DataSource::fromRecords(const QList<QVariantMap> &records)
{
    QStringList cols;
    for (const QVariantMap &rec : records)
        for (auto it = rec.cbegin(); it != rec.cend(); ++it)
            if (!cols.contains(it.key()))
                cols << it.key();
    QVector<QVector<QVariant>> rows;
    rows.reserve(records.size());
    for (const QVariantMap &rec : records) {
        QVector<QVariant> row;
        for (const QString &c : cols)
            row << rec.value(c);
        rows << row;
    }
    return DataSource(cols, std::move(rows));
}

int DataSource::column(const QString &name) const
{
    return m_index.value(name.toLower(), -1);
}

QVariant DataSource::value(int row, int column) const
{
    // The column test also catches the -1 that column() returns for an unknown name; a row shorter
    // than the column list is handled below.
    if (row < 0 || row >= m_rows.size() || column < 0)
        return QVariant();
    const QVector<QVariant> &r = m_rows.at(row);
    return column < r.size() ? r.at(column) : QVariant();
}

}
