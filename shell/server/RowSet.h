#pragma once
// A fully read result: windows loop over it, so it always knows its exact
// row count. Column names are matched without regard to case.
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <QVector>

class RowSet {
public:
    RowSet() = default;
    RowSet(QStringList columns, QVector<QVector<QVariant>> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

    int count() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const QStringList &columns() const { return m_columns; }
    int columnIndex(const QString &name) const;   // -1 when missing

    QVariant value(int row, int column) const { return m_rows.at(row).at(column); }
    // Throws DbError when the column or row does not exist.
    QVariant value(int row, const QString &column) const;
    QString text(int row, const QString &column) const { return value(row, column).toString(); }
    const QVector<QVariant> &row(int r) const { return m_rows.at(r); }

    // Rows whose column equals the value (compared as text, ignoring case).
    RowSet filtered(const QString &column, const QVariant &equals) const;
    // The rows with the named columns' stored counts (1/10000) turned into
    // Money values, so grids show and sum them as numbers.
    RowSet withMoney(const QStringList &columns) const &;
    // The same, turning the values in place: a long result is not copied.
    RowSet withMoney(const QStringList &columns) &&;
    // The rows, handed over to be reshaped in place.
    QVector<QVector<QVariant>> takeRows() && { return std::move(m_rows); }

private:
    QStringList m_columns;
    QVector<QVector<QVariant>> m_rows;
};
