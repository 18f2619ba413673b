#pragma once
// The rows a report prints: named columns (matched without regard to case)
// and fully read rows, taken from a recordset, an item model or a list of records.
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>

class RowSet;
class QAbstractItemModel;

namespace Rpt {

class DataSource {
public:
    DataSource() = default;
    DataSource(QStringList columns, QVector<QVector<QVariant>> rows);
    static DataSource fromRowSet(const RowSet &rs);
    // As fromRowSet, with amounts as their exact figures (plain text), which
    // the layout's formats round for print and its totals add exactly.
    static DataSource fromRowSetExact(const RowSet &rs);
    // Horizontal header texts name the columns; the display texts are the values.
    static DataSource fromModel(const QAbstractItemModel &model);
    // Columns in the order they first appear among the records.
    static DataSource fromRecords(const QList<QVariantMap> &records);

    int rowCount() const { return int(m_rows.size()); }
    const QStringList &columns() const { return m_columns; }
    int column(const QString &name) const;   // -1 when missing
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &name) const { return value(row, column(name)); }

private:
    void index();
    QStringList m_columns;
    QHash<QString, int> m_index;   // lower-cased name
    QVector<QVector<QVariant>> m_rows;
};

}
