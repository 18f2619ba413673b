/*
 * Finds cells of a fully read result by name or in its first row, and turns stored counts into
 * Money. Name lookups go through columnIndex, which ignores case. Reading by row and name throws
 * DbError for a missing column or row, while field and the two helpers built on it answer null,
 * empty text or zero instead.
 */
#include "RowSet.h"
#include "RowField.h"
#include "DbError.h"
#include "Money.h"

int RowSet::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant RowSet::value(int row, const QString &column) const
{
    const int c = columnIndex(column);
    if (c < 0)
        throw DbError(QStringLiteral("在对应所需名称或序数的集合中，未找到项目。(%1)").arg(column), 3265);
    if (row < 0 || row >= m_rows.size())
        throw DbError(QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除，所需的操作要求一个当前的记录。"), 3021);
    return m_rows[row][c];
}

RowSet RowSet::filtered(const QString &column, const QVariant &equals) const
{
    const int c = columnIndex(column);
    QVector<QVector<QVariant>> rows;
    // A missing column gives an empty result with the same columns, not an error as value does.
    if (c >= 0)
        for (const auto &r : m_rows)
            if (r[c].toString().compare(equals.toString(), Qt::CaseInsensitive) == 0)
                rows.push_back(r);
    return RowSet(m_columns, std::move(rows));
}

RowSet RowSet::withMoney(const QStringList &columns) const &
{
    // The temporary copy is an rvalue, so the overload below is picked; called on the object
    // itself this would recurse without end.
    return RowSet(*this).withMoney(columns);
}

RowSet RowSet::withMoney(const QStringList &columns) &&
{
    QVector<int> idx;
    for (const QString &name : columns)
        if (const int i = columnIndex(name); i >= 0)
            idx << i;
    // A null cell stays null instead of becoming zero.
    if (!idx.isEmpty())
        for (QVector<QVariant> &row : m_rows)
            for (int i : idx)
                if (!row[i].isNull())
                    row[i] = QVariant::fromValue(Money::fromStored(row[i]));
    return std::move(*this);
}

QVariant field(const RowSet &rs, const QString &name)
{
    const int col = rs.columnIndex(name);
    return col < 0 || rs.isEmpty() ? QVariant() : rs.value(0, col);
}

QString fieldText(const RowSet &rs, const QString &name)
{
    return field(rs, name).toString().trimmed();
}

Money fieldMoney(const RowSet &rs, const QString &name)
{
    return Money::fromStored(field(rs, name));
}

Money moneyOfValue(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    return Money::parse(v.toString().trimmed()).value_or(Money());
}
