/*
 * Turns ladder text into packaging levels, and those into a display name, a PackRule or database
 * rows; beside that it batches inserts and completes barcodes. The smallest-first order set by
 * parseLadder carries through: ladderName walks it backwards and insertRule numbers it from 1.
 * Rows given to BatchInsert stay in memory until a batch fills, so a caller must end with flush()
 * or lose the remainder.
 */
#include "DemoUtil.h"
#include "DbError.h"

namespace DemoUtil {

BatchInsert::BatchInsert(Connection &c, const QString &table, const QStringList &columns, int rowsPerStatement)
    : m_conn(c), m_table(table), m_columns(columns), m_rowsPerStatement(rowsPerStatement)
{
}

QString BatchInsert::statement(int rows) const
{
    const QString one = QLatin1Char('(') + QStringList(m_columns.size(), QStringLiteral("?")).join(QLatin1Char(','))
                        + QLatin1Char(')');
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(m_table, m_columns.join(QStringLiteral(", ")), QStringList(rows, one).join(QLatin1Char(',')));
}

void BatchInsert::add(const QVariantList &row)
{
    Q_ASSERT(row.size() == m_columns.size());
    // Appends the row's values, not the list as one element: the bindings stay flat, in
    // placeholder order.
    m_pending += row;
    if (++m_pendingRows == m_rowsPerStatement)
        flush();
}

void BatchInsert::flush()
{
    if (m_pendingRows == 0)
        return;
    // The pending rows are cleared only after this returns; if it throws, they stay pending and
    // uncounted.
    m_conn.exec(statement(m_pendingRows), m_pending);
    m_written += m_pendingRows;
    m_pending.clear();
    m_pendingRows = 0;
}

std::vector<Level> parseLadder(const QString &text)
{
    std::vector<Level> levels;
    for (QString part : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        Level l;
        if (part.startsWith(QLatin1Char('['))) {
            const int close = part.indexOf(QLatin1Char(']'));
            l.unitName = part.mid(1, close - 1);
            l.isBase = true;
            part = part.mid(close + 1);
        } else {
            int digits = 0;
            // An unbracketed name ends at its first digit: "板12" gives "板" and 12, so a name
            // containing a digit needs the brackets.
            while (digits < part.size() && !part.at(digits).isDigit())
                ++digits;
            l.unitName = part.left(digits);
            part = part.mid(digits);
        }
        if (levels.empty()) {
            // Text after the first level's name is ignored; its quantity is fixed at 1.
            l.quantity = Money::fromInt(1);
        } else {
            const auto q = Money::parse(part);
            if (!q || *q <= Money())
                throw DbError(QStringLiteral("包装规则'%1'的数量无效。").arg(text));
            l.quantity = *q;
        }
        levels.push_back(l);
    }
    return levels;
}

QString ladderName(const std::vector<Level> &levels)
{
    QString name;
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        name += it->isBase ? QLatin1Char('[') + it->unitName + QLatin1Char(']') : it->unitName;
        name += QLatin1Char('x') + it->quantity.toPlainString();
    }
    // For 片 (base), 板 12, 盒 10 the loop builds "盒x10板x12[片]x1", which is cut to "盒x10板x12[片]".
    name.chop(2);   // the "x1" of the first level
    return name;
}

PackRule packRule(const std::vector<Level> &levels)
{
    std::vector<PackRule::Level> ladder;
    ladder.reserve(levels.size());
    for (const Level &l : levels)
        ladder.push_back({l.unitName, l.quantity, l.isBase});
    return PackRule::fromLevels(ladder);
}

void insertRule(Connection &c, const QString &id, const QString &helpCode, const std::vector<Level> &levels,
                const std::vector<QString> &unitIds)
{
    Q_ASSERT(unitIds.size() == levels.size());
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, ?)"),
           {id, ladderName(levels), helpCode});
    for (size_t i = 0; i < levels.size(); ++i)
        c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {id, unitIds[i], static_cast<int>(i + 1), levels[i].quantity.toStored(), levels[i].isBase ? 1 : 0});
}

bool hasDrugs(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM MediInfo")).toLongLong() > 0;
}

QString ean13(const QString &twelveDigits)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelveDigits.at(i).digitValue()) * (i % 2 ? 3 : 1);
    // Digits at odd indexes weigh 3: 690123456789 sums to 26 + 3 × 34 = 128, so the check digit is
    // 2. The outer % 10 turns 10 into 0 when the sum is a multiple of ten.
    return twelveDigits + QString::number((10 - sum % 10) % 10);
}
}
