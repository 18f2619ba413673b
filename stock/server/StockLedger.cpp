#include "StockLedger.h"
#include "DbError.h"

#include <QSet>
#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <tuple>

using namespace StockLedgerTypes;

namespace {
QVariant raw(Money m) { return m.toStored(); }

QVariant dateArg(const QDate &d)
{
    return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDate>());
}

// Level quantities are stored as Money counts; a text value ("1.5") is read
// as a decimal.
Money levelQuantity(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        const auto m = Money::parse(v.toString());
        if (!m)
            throw DbError(QStringLiteral("包装规则的数量'%1'无效。").arg(v.toString()));
        return *m;
    }
    return Money::fromStored(v);
}

// SQL for round-half-away-from-zero of x / F in Money counts, with x an
// integer expression and F a bound positive factor: the same rule as
// Money::operator/ (x * 10000 / F). Integer division truncates toward zero on
// both engines, so adding half of the divisor with x's sign rounds halves away.
QString roundedDiv(const QString &x)
{
    return QStringLiteral("((%1) * 20000 + CASE WHEN (%1) >= 0 THEN CAST(? AS BIGINT) ELSE -CAST(? AS BIGINT) END)"
                          " / (2 * CAST(? AS BIGINT))")
        .arg(x);
}

// Bound values for one roundedDiv(x) whose x holds `xArgs` placeholders.
void addRoundedArgs(QVariantList &args, const QVariantList &xArgs, Money factor)
{
    args += xArgs;
    args += xArgs;
    args << raw(factor) << raw(factor) << raw(factor);
}

using Key = std::tuple<QString, QString, QString>;
Key keyOf(const StockLine &l) { return {l.stockId, l.mediId, l.batchNo}; }

// Every path that changes several rows changes them in key order: two bills
// holding the same rows then wait for each other instead of deadlocking. The
// sort is stable, so lines of one row keep their order.
template <typename T>
void sortByKey(std::vector<T> &rs)
{
    std::stable_sort(rs.begin(), rs.end(), [](const T &a, const T &b) { return keyOf(*a.line) < keyOf(*b.line); });
}

// The levels of the drugs' packaging rules; levelAt() reads one row of them.
const char *const RuleLevelsSql =
    "SELECT m.MediID, d.Quantity, d.IsBase, d.UnitID FROM MediInfo m "
    "INNER JOIN UnitConvertDetail d ON d.UnitConvertId = m.UnitConvertID ";

PackRule::Level levelAt(const RowSet &rs, int row, bool first)
{
    PackRule::Level l;
    l.unitId = rs.value(row, 3).toString();
    l.quantity = first ? Money::fromInt(1) : levelQuantity(rs.value(row, 1));
    l.isBase = rs.value(row, 2).toInt() != 0;
    return l;
}
}

// ---- PackRule -------------------------------------------------------------

PackRule PackRule::fromLevels(const std::vector<Level> &levels)
{
    if (levels.empty())
        throw DbError(QStringLiteral("包装规则没有单位。"));
    PackRule r;
    int bases = 0;
    Money per = Money::fromInt(1);
    for (size_t i = 0; i < levels.size(); ++i) {
        const Level &l = levels[i];
        if (i > 0) {
            if (l.quantity <= Money())
                throw DbError(QStringLiteral("包装规则中单位[%1]的数量必须大于0。").arg(l.unitId));
            per = per * l.quantity;
            if (per <= Money())
                throw DbError(QStringLiteral("包装规则中单位[%1]的数量过小。").arg(l.unitId));
        }
        if (l.isBase) {
            ++bases;
            r.m_baseIndex = static_cast<int>(i);
        }
        r.m_perLevel.push_back(per);
        r.m_units.push_back(l.unitId.trimmed());
    }
    if (bases != 1)
        throw DbError(QStringLiteral("包装规则必须有且只有一个基本单位。"));
    return r;
}

int PackRule::indexOf(const QString &unitId) const
{
    const QString u = unitId.trimmed();
    for (size_t i = 0; i < m_units.size(); ++i)
        if (m_units[i].compare(u, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int PackRule::indexOf(UnitLevel level) const
{
    switch (level) {
    case UnitLevel::Min: return 0;
    case UnitLevel::Base: return m_baseIndex;
    case UnitLevel::Max: return levelCount() - 1;
    }
    return m_baseIndex;
}

Money PackRule::toMin(Money q, int i) const { return q * m_perLevel.at(i); }
Money PackRule::fromMin(Money minQty, int i) const { return minQty / m_perLevel.at(i); }

// ---- TakeResult -----------------------------------------------------------

QString TakeResult::message() const
{
    QStringList lines;
    for (const ShortLine &s : shortLines)
        lines << QStringLiteral("库房[%1]药品[%2]批号[%3]库存不足：需要%4，现有%5")
                     .arg(s.stockId, s.mediId, s.batchNo, s.wanted.toString(4), s.available.toString(4));
    return lines.join(QLatin1Char('\n'));
}

// ---- StockLedger ----------------------------------------------------------

StockLedger::StockLedger(Connection &c, StockTable table) : m_conn(c), m_table(table)
{
    // The statement texts are fixed per table; the connection prepares each once.
    const QString t = tableName();
    const QString newMin = QStringLiteral("%1.MinConvert + excluded.MinConvert").arg(t);
    m_upsertSql =
        QStringLiteral("INSERT INTO %1 (StockID, MediID, BatchNo, usefuldate, MinConvert, BaseConvert, MaxConvert) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (StockID, MediID, BatchNo) DO UPDATE SET "
                       "MinConvert = %2, BaseConvert = %3, MaxConvert = %4, "
                       "usefuldate = COALESCE(%1.usefuldate, excluded.usefuldate)")
            .arg(t, newMin, roundedDiv(newMin), roundedDiv(newMin));
    const QString lessMin = QStringLiteral("MinConvert - CAST(? AS BIGINT)");
    m_takeSql = QStringLiteral("UPDATE %1 SET MinConvert = MinConvert - CAST(? AS BIGINT), BaseConvert = %2, "
                               "MaxConvert = %3 WHERE StockID = ? AND MediID = ? AND BatchNo = ?")
                    .arg(t, roundedDiv(lessMin), roundedDiv(lessMin));
    m_guardedTakeSql = m_takeSql + QStringLiteral(" AND MinConvert >= CAST(? AS BIGINT)");
    const QString moreMin = QStringLiteral("MinConvert + CAST(? AS BIGINT)");
    m_addSql = QStringLiteral("UPDATE %1 SET MinConvert = MinConvert + CAST(? AS BIGINT), BaseConvert = %2, "
                              "MaxConvert = %3, usefuldate = COALESCE(usefuldate, ?) "
                              "WHERE StockID = ? AND MediID = ? AND BatchNo = ?")
                   .arg(t, roundedDiv(moreMin), roundedDiv(moreMin));
}

QString StockLedger::tableName() const
{
    return m_table == StockTable::Gift ? QStringLiteral("StockZp") : QStringLiteral("Stock");
}

const PackRule &StockLedger::rule(const QString &mediId)
{
    const auto it = m_rules.constFind(mediId);
    if (it != m_rules.constEnd())
        return *it;
    const RowSet rs =
        m_conn.query(QString::fromLatin1(RuleLevelsSql) + QStringLiteral("WHERE m.MediID = ? ORDER BY d.Levels"), {mediId});
    if (rs.isEmpty()) {
        if (!m_conn.scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediID = ?"), {mediId}).isValid())
            throw DbError(QStringLiteral("编码为[%1]的药品不存在。").arg(mediId));
        throw DbError(QStringLiteral("编码为[%1]的药品没有包装规则。").arg(mediId));
    }
    std::vector<PackRule::Level> levels;
    for (int i = 0; i < rs.count(); ++i)
        levels.push_back(levelAt(rs, i, i == 0));
    return *m_rules.insert(mediId, PackRule::fromLevels(levels));
}

void StockLedger::useRule(const QString &mediId, const PackRule &rule)
{
    if (!m_rules.contains(mediId))
        m_rules.insert(mediId, rule);
}

std::vector<BundlePart> StockLedger::bundleParts(const QString &mediId, const QString &unitId, Money quantity)
{
    const PackRule &own = rule(mediId);
    const QString defaultUnit
        = m_conn.scalar(QStringLiteral("SELECT DefaultUnit FROM MediInfo WHERE MediID = ?"), {mediId}).toString().trimmed();
    int defIndex = own.indexOf(defaultUnit);
    if (defIndex < 0)
        defIndex = own.indexOf(UnitLevel::Base);
    const int lineIndex = own.indexOf(unitId);
    if (lineIndex < 0)
        throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
    const Money soldMin = own.toMin(quantity, lineIndex);
    const RowSet parts = m_conn.query(QStringLiteral("SELECT ChildMediID, MinConvert FROM GroupMedi WHERE ParentMediID = ? "
                                                     "ORDER BY ChildMediID"),
                                      {mediId});
    std::vector<BundlePart> out;
    for (int p = 0; p < parts.count(); ++p) {
        const Money wanted = soldMin * Money::fromStored(parts.value(p, 1)) / own.minPer(defIndex);
        if (wanted > Money())
            out.push_back(BundlePart{parts.value(p, 0).toString().trimmed(), wanted});
    }
    return out;
}

bool StockLedger::negativeAllowed()
{
    if (m_fu < 0) {
        const QVariant v = m_conn.scalar(QStringLiteral("SELECT Value FROM SysPara WHERE name = ?"),
                                         {QStringLiteral("Fu")});
        m_fu = v.isValid() && v.toInt() == 1 ? 1 : 0;
    }
    return m_fu == 1;
}

StockLedger::Resolved StockLedger::resolve(const StockLine &line)
{
    if (line.stockId.trimmed().isEmpty() || line.mediId.trimmed().isEmpty())
        throw DbError(QStringLiteral("库房编码和药品编码不能为空。"));
    if (line.quantity < Money())
        throw DbError(QStringLiteral("药品[%1]批号[%2]的数量不能小于0。").arg(line.mediId, line.batchNo));
    const PackRule &r = rule(line.mediId);
    const int idx = line.unitId.trimmed().isEmpty() ? r.indexOf(line.level) : r.indexOf(line.unitId);
    if (idx < 0)
        throw DbError(QStringLiteral("单位[%1]不属于药品[%2]的包装规则。").arg(line.unitId.trimmed(), line.mediId));
    return {&line, idx, r.toMin(line.quantity, idx), r.minPerBase(), r.minPerMax()};
}

// Adds to the existing row (one statement, the usual case); a missing row is
// the first use of its drug and warehouse and is created after lockMasters().
void StockLedger::addTo(const Resolved &r)
{
    const StockLine &l = *r.line;
    QVariantList args{raw(r.minQty)};
    addRoundedArgs(args, {raw(r.minQty)}, r.minPerBase);
    addRoundedArgs(args, {raw(r.minQty)}, r.minPerMax);
    args << dateArg(l.usefulDate) << l.stockId << l.mediId << l.batchNo;
    if (m_conn.exec(m_addSql, args) == 1)
        return;
    Transaction t(m_conn);   // the master locks and the new row are one unit
    lockMasters(l.stockId, l.mediId);
    upsert(r);
    t.commit();
}

// A new stock row names its drug and warehouse. Deleting either tests "in
// use?" after locking its master row for update; here both master rows are
// share-locked first (FOR KEY SHARE: edits of the drug or warehouse that keep
// its code are not held up, and bookings of rows that exist never come here).
// So a delete and a first use wait for each other and the later one sees the
// earlier: the delete finds the stock row, or the line is refused because its
// drug or warehouse is gone. On the embedded engine the write transaction
// already serialises both, and the same read refuses a deleted master.
void StockLedger::lockMasters(const QString &stockId, const QString &mediId)
{
    const QString share = m_conn.engine() == Engine::Postgres ? QStringLiteral(" FOR KEY SHARE") : QString();
    const RowSet rs = m_conn.query(QStringLiteral("SELECT (SELECT MediID FROM MediInfo WHERE MediID = ?%1), "
                                                  "(SELECT StockID FROM StockList WHERE StockID = ?%1)")
                                       .arg(share),
                                   {mediId, stockId});
    if (rs.isEmpty() || rs.value(0, 0).isNull())
        throw DbError(QStringLiteral("编码为[%1]的药品不存在。").arg(mediId));
    if (rs.value(0, 1).isNull())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));
}

// One statement: a new row, or the quantity added to the existing one with
// the base and largest quantities recomputed from the new smallest quantity.
void StockLedger::upsert(const Resolved &r)
{
    const StockLine &l = *r.line;
    QVariantList args{l.stockId, l.mediId, l.batchNo, dateArg(l.usefulDate), raw(r.minQty),
                      raw(r.minQty / r.minPerBase), raw(r.minQty / r.minPerMax)};
    addRoundedArgs(args, {}, r.minPerBase);
    addRoundedArgs(args, {}, r.minPerMax);
    m_conn.exec(m_upsertSql, args);
}

// Takes one line when the row holds enough: the test and the change are one
// statement, which on PostgreSQL also locks the row until the caller's
// transaction ends (a second taker waits, then tests the new quantity).
bool StockLedger::guardedTake(const Resolved &r)
{
    const StockLine &l = *r.line;
    QVariantList args{raw(r.minQty)};
    addRoundedArgs(args, {raw(r.minQty)}, r.minPerBase);
    addRoundedArgs(args, {raw(r.minQty)}, r.minPerMax);
    args << l.stockId << l.mediId << l.batchNo << raw(r.minQty);
    return m_conn.exec(m_guardedTakeSql, args) == 1;
}

// Takes one line whatever the row holds (already tested, or negative stock
// allowed); a missing row is created below zero.
void StockLedger::applyTake(const Resolved &r)
{
    const StockLine &l = *r.line;
    QVariantList args{raw(r.minQty)};
    addRoundedArgs(args, {raw(r.minQty)}, r.minPerBase);
    addRoundedArgs(args, {raw(r.minQty)}, r.minPerMax);
    args << l.stockId << l.mediId << l.batchNo;
    if (m_conn.exec(m_takeSql, args) == 1)
        return;
    Transaction t(m_conn);   // the master locks and the new row are one unit
    lockMasters(l.stockId, l.mediId);
    Resolved neg = r;
    neg.minQty = -r.minQty;
    upsert(neg);
    t.commit();
}

Money StockLedger::storedMin(const QString &stockId, const QString &mediId, const QString &batchNo, bool lock)
{
    const QVariant v = m_conn.scalar(
        QStringLiteral("SELECT MinConvert FROM %1 WHERE StockID = ? AND MediID = ? AND BatchNo = ?%2")
            .arg(tableName(), lock ? Dialect::forUpdate(m_conn.engine()) : QString()),
        {stockId, mediId, batchNo});
    return v.isValid() ? Money::fromStored(v) : Money();
}

void StockLedger::add(const StockLine &line)
{
    const Resolved r = resolve(line);
    addTo(r);
    record(r, true);
    flushBookings();
}

void StockLedger::add(const std::vector<StockLine> &lines)
{
    preloadRules(lines);
    std::vector<Resolved> rs;
    rs.reserve(lines.size());
    for (const StockLine &l : lines)
        rs.push_back(resolve(l));   // every line is checked before anything is written
    sortByKey(rs);
    Transaction t(m_conn);
    for (const Resolved &r : rs) {
        addTo(r);
        record(r, true);
    }
    flushBookings();
    t.commit();
}

TakeResult StockLedger::take(const StockLine &line, NegativeStock rule)
{
    const Resolved r = resolve(line);
    TakeResult res;
    if (r.minQty.isZero())
        return res;
    const auto booked = [&] {
        record(r, false);
        flushBookings();
        return res;
    };
    if (rule == NegativeStock::Allow) {
        applyTake(r);
        return booked();
    }
    const int takenBooked = guardedTakeBooked(r);
    if (takenBooked == 1)
        return res;
    if (takenBooked < 0 && guardedTake(r))
        return booked();
    if (rule == NegativeStock::FromSysPara && negativeAllowed()) {
        applyTake(r);
        return booked();
    }
    res.ok = false;
    res.shortLines.push_back({line.stockId, line.mediId, line.batchNo, line.unitId.trimmed(), line.quantity,
                              this->rule(line.mediId).fromMin(storedMin(line.stockId, line.mediId, line.batchNo, false),
                                                                     r.levelIndex)});
    return res;
}

TakeResult StockLedger::take(const std::vector<StockLine> &lines, NegativeStock rule)
{
    if (lines.size() == 1)
        return take(lines.front(), rule);
    preloadRules(lines);
    std::vector<Resolved> rs;
    rs.reserve(lines.size());
    for (const StockLine &l : lines)
        rs.push_back(resolve(l));

    TakeResult res;
    Transaction t(m_conn);
    // Every row is locked first, in key order so two multi-line takes cannot
    // deadlock; the sum wanted per row is tested before anything changes.
    std::map<Key, std::pair<Money, Money>> rows;   // key -> (held, wanted), smallest units
    for (const Resolved &r : rs)
        rows[keyOf(*r.line)].second += r.minQty;
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (const auto &kv : rows)
        keys.push_back(kv.first);
    if (takeAtOnce(rs, rows, rule)) {
        t.commit();
        return res;
    }
    const std::map<Key, Money> held = lockRows(keys);
    for (auto &[key, v] : rows) {
        const auto h = held.find(key);
        v.first = h == held.end() ? Money() : h->second;
    }
    if (rule != NegativeStock::Allow) {
        for (const Resolved &r : rs) {
            const auto &[have, wanted] = rows.at(keyOf(*r.line));
            if (wanted > Money() && wanted > have) {
                const PackRule &pr = this->rule(r.line->mediId);
                res.shortLines.push_back({r.line->stockId, r.line->mediId, r.line->batchNo,
                                          r.line->unitId.trimmed(), r.line->quantity,
                                          pr.fromMin(have, r.levelIndex)});
            }
        }
        // The store's rule on negative stock matters only when a row is short.
        if (!res.shortLines.empty() && rule == NegativeStock::FromSysPara && negativeAllowed())
            res.shortLines.clear();
        if (!res.shortLines.empty()) {
            res.ok = false;
            t.commit();   // nothing was written; the caller's transaction goes on
            return res;
        }
    }
    std::map<Key, Money> wanted;
    for (const auto &[key, v] : rows)
        wanted[key] = v.second;
    writeTaken(rs, held, wanted);
    t.commit();
    return res;
}

// Money division of x (an integer SQL expression) by the factor column f,
// rounded half away from zero: roundedDiv() with the factor read per row.
static QString roundedDivBy(const QString &x, const QString &f)
{
    return QStringLiteral("((%1) * 20000 + CASE WHEN (%1) >= 0 THEN %2 ELSE -%2 END) / (2 * %2)").arg(x, f);
}

// On the server engine, when every row of the take exists and holds what is
// wanted of it (or may go below zero, rule Allow), the take is one statement:
// the rows locked in key order as lockRows() locks them, tested, changed and
// booked. Otherwise that statement writes nothing and the long road follows
// (the rows locked again, the short lines reported, the store's rule on
// negative stock applied). False, with nothing written, where this does not
// apply or did not take; `rows` maps each key to (unused, smallest units wanted).
bool StockLedger::takeAtOnce(std::vector<Resolved> rs, const std::map<Key, std::pair<Money, Money>> &rows,
                             NegativeStock rule)
{
    constexpr size_t Chunk = 100;
    if (m_conn.engine() != Engine::Postgres || rows.empty() || rows.size() > Chunk || rs.size() > Chunk
        || !m_bookings.empty())
        return false;
    std::map<Key, const Resolved *> firstOf;
    for (const Resolved &r : rs)
        firstOf.emplace(keyOf(*r.line), &r);
    QStringList want;
    QVariantList args;
    for (const auto &[key, v] : rows) {
        const Resolved *r = firstOf.at(key);
        // Texts uncut: a value longer than its column names no row (and is
        // refused when booked), where a cast to the column's length would cut it.
        want << QStringLiteral("(CAST(? AS VARCHAR), CAST(? AS VARCHAR), CAST(? AS VARCHAR), "
                               "CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT))");
        args << std::get<0>(key) << std::get<1>(key) << std::get<2>(key) << raw(v.second) << raw(r->minPerBase)
             << raw(r->minPerMax);
    }
    args << qlonglong(rows.size()) << (rule == NegativeStock::Allow ? 1 : 0);
    // The bookings as writeTaken() records them: line by line in key order.
    const bool booking = m_billKind >= 0 && m_table == StockTable::Stock;
    QStringList books;
    if (booking) {
        sortByKey(rs);
        for (const Resolved &r : rs) {
            if (r.minQty.isZero())
                continue;
            if (!m_bookTime.isValid())
                m_bookTime = m_conn.serverNow();
            books << QStringLiteral("(CAST(? AS TIMESTAMP), CAST(? AS INTEGER), CAST(? AS VARCHAR), "
                                    "CAST(? AS VARCHAR), CAST(? AS VARCHAR), CAST(? AS VARCHAR), CAST(? AS BIGINT))");
            args << m_bookTime << m_billKind << (m_formNo.isEmpty() ? QStringLiteral("") : m_formNo) << r.line->stockId
                 << r.line->mediId << r.line->batchNo << raw(-r.minQty);
        }
    }
    const QString left = QStringLiteral("s.MinConvert - w.Qty");
    QString sql =
        QStringLiteral("WITH want (StockID, MediID, BatchNo, Qty, PerBase, PerMax) AS (VALUES %2), "
                       "held AS (SELECT s.StockID, s.MediID, s.BatchNo, s.MinConvert FROM %1 s INNER JOIN want k "
                       "ON s.StockID = k.StockID AND s.MediID = k.MediID AND s.BatchNo = k.BatchNo "
                       "ORDER BY s.StockID COLLATE \"C\", s.MediID COLLATE \"C\", s.BatchNo COLLATE \"C\" FOR UPDATE OF s), "
                       "ok AS (SELECT COUNT(*) = CAST(? AS BIGINT) AS ok FROM held h INNER JOIN want w "
                       "ON h.StockID = w.StockID AND h.MediID = w.MediID AND h.BatchNo = w.BatchNo "
                       "WHERE h.MinConvert >= w.Qty OR CAST(? AS INTEGER) = 1), "
                       "taken AS (UPDATE %1 s SET MinConvert = %3, BaseConvert = %4, MaxConvert = %5 FROM want w, ok "
                       "WHERE ok.ok AND s.StockID = w.StockID AND s.MediID = w.MediID AND s.BatchNo = w.BatchNo RETURNING 1)")
            .arg(tableName(), want.join(QStringLiteral(", ")), left, roundedDivBy(left, QStringLiteral("w.PerBase")),
                 roundedDivBy(left, QStringLiteral("w.PerMax")));
    if (!books.isEmpty())
        sql += QStringLiteral(", booked AS (INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
                              "SELECT b.BookTime, b.BillKind, b.FormNo, b.StockID, b.MediID, b.BatchNo, b.MinQuan FROM (VALUES %1) "
                              "AS b (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan), ok WHERE ok.ok RETURNING 1) ")
                   .arg(books.join(QStringLiteral(", ")));
    sql += QStringLiteral(" SELECT (SELECT ok FROM ok), (SELECT COUNT(*) FROM taken), %1")
               .arg(books.isEmpty() ? QStringLiteral("0") : QStringLiteral("(SELECT COUNT(*) FROM booked)"));
    const RowSet out = m_conn.query(sql, args);
    if (out.isEmpty() || !out.value(0, 0).toBool())
        return false;
    if (out.value(0, 1).toLongLong() != qlonglong(rows.size()) || out.value(0, 2).toLongLong() != qlonglong(books.size()))
        throw DbError(QStringLiteral("库存记账不完整，单据没有保存。"));
    return true;
}

// Short lines were reported in line order; the changes go in key order. The
// rows in `held` are locked, so their new quantities (held less the sum
// wanted of the row) are written as values, consecutive rows in one
// statement; a missing row is created below zero by the single-line path.
void StockLedger::writeTaken(std::vector<Resolved> &rs, const std::map<Key, Money> &held, const std::map<Key, Money> &wanted)
{
    sortByKey(rs);
    std::vector<std::pair<const Resolved *, Money>> batch;   // first line of a row, its new smallest quantity
    for (size_t i = 0; i < rs.size();) {
        const Key key = keyOf(*rs[i].line);
        size_t end = i;
        while (end < rs.size() && keyOf(*rs[end].line) == key)
            ++end;
        const auto h = held.find(key);
        if (h != held.end()) {
            batch.emplace_back(&rs[i], h->second - wanted.at(key));
        } else {
            writeRows(batch);
            for (size_t j = i; j < end; ++j)
                applyTake(rs[j]);
        }
        for (size_t j = i; j < end; ++j)
            record(rs[j], false);
        i = end;
    }
    if (!writeRowsWithBookings(batch)) {
        writeRows(batch);
        flushBookings();
    }
}

TakeResult StockLedger::take(const std::vector<StockLine> &lines, NegativeStock rule, const std::vector<SpreadLine> &spread)
{
    if (spread.empty())
        return take(lines, rule);
    std::vector<StockLine> ruleLines = lines;
    for (const SpreadLine &s : spread) {
        if (s.stockId.trimmed().isEmpty() || s.mediId.trimmed().isEmpty())
            throw DbError(QStringLiteral("库房编码和药品编码不能为空。"));
        if (s.minQty < Money())
            throw DbError(QStringLiteral("药品[%1]的数量不能小于0。").arg(s.mediId));
        ruleLines.push_back(StockLine{s.stockId, s.mediId, QString(), QDate(), s.minQty, QString(), UnitLevel::Min});
    }
    preloadRules(ruleLines);
    std::vector<Resolved> rs;
    rs.reserve(lines.size() + spread.size());
    for (const StockLine &l : lines)
        rs.push_back(resolve(l));
    for (const SpreadLine &s : spread)
        this->rule(s.mediId);   // a spread drug without a usable rule is refused before anything changes

    TakeResult res;
    Transaction t(m_conn);
    std::set<std::pair<QString, QString>> drugSet;
    for (const StockLine &l : lines)
        drugSet.insert({l.stockId, l.mediId});
    for (const SpreadLine &s : spread)
        drugSet.insert({s.stockId, s.mediId});
    const std::vector<HeldRow> rows = lockDrugRows({drugSet.cbegin(), drugSet.cend()});
    std::map<Key, Money> held;
    for (const HeldRow &h : rows)
        held[h.key] = h.minQty;
    std::map<Key, Money> wanted;
    for (const Resolved &r : rs)
        wanted[keyOf(*r.line)] += r.minQty;
    if (rule != NegativeStock::Allow) {
        for (const Resolved &r : rs) {
            const Key key = keyOf(*r.line);
            const auto h = held.find(key);
            const Money have = h == held.end() ? Money() : h->second;
            const Money want = wanted.at(key);
            if (want > Money() && want > have)
                res.shortLines.push_back({r.line->stockId, r.line->mediId, r.line->batchNo, r.line->unitId.trimmed(),
                                          r.line->quantity, this->rule(r.line->mediId).fromMin(have, r.levelIndex)});
        }
        if (!res.shortLines.empty() && rule == NegativeStock::FromSysPara && negativeAllowed())
            res.shortLines.clear();
        if (!res.shortLines.empty()) {
            res.ok = false;
            t.commit();   // nothing was written; the caller's transaction goes on
            return res;
        }
    }
    // The spread lines take what the rows hold once the lines (and the spread
    // lines before them) are taken.
    std::deque<StockLine> parts;   // stable addresses for the resolved lines
    for (const SpreadLine &s : spread) {
        Money left = s.minQty;
        if (left <= Money())
            continue;
        std::vector<const HeldRow *> batches;
        for (const HeldRow &h : rows)
            if (std::get<0>(h.key) == s.stockId && std::get<1>(h.key) == s.mediId)
                batches.push_back(&h);
        std::stable_sort(batches.begin(), batches.end(), [](const HeldRow *a, const HeldRow *b) {
            if (a->usefulDate.isValid() != b->usefulDate.isValid())
                return a->usefulDate.isValid();
            if (a->usefulDate != b->usefulDate)
                return a->usefulDate < b->usefulDate;
            return std::get<2>(a->key) < std::get<2>(b->key);
        });
        const auto takeFrom = [&](const QString &batch, Money q) {
            parts.push_back(StockLine{s.stockId, s.mediId, batch, QDate(), q, QString(), UnitLevel::Min});
            rs.push_back(resolve(parts.back()));
            wanted[keyOf(parts.back())] += q;
        };
        if (batches.empty()) {
            takeFrom(s.newBatch, left);
            continue;
        }
        for (size_t i = 0; i < batches.size() && left > Money(); ++i) {
            const Key &key = batches[i]->key;
            const auto w = wanted.find(key);
            const Money have = batches[i]->minQty - (w == wanted.end() ? Money() : w->second);
            const Money q = i + 1 == batches.size() ? left : std::min(left, std::max(have, Money()));
            if (q <= Money())
                continue;
            takeFrom(std::get<2>(key), q);
            left -= q;
        }
    }
    writeTaken(rs, held, wanted);
    t.commit();
    return res;
}

// Locks every row of the drugs in their warehouses ((warehouse, drug) pairs)
// and reads them, in key order: on the server in one statement per chunk, the
// chunks in key order, each locking its rows in byte order of the key.
std::vector<StockLedger::HeldRow> StockLedger::lockDrugRows(const std::vector<std::pair<QString, QString>> &drugs)
{
    std::vector<HeldRow> out;
    constexpr size_t Chunk = 100;
    const bool server = m_conn.engine() == Engine::Postgres;
    for (size_t i = 0; i < drugs.size(); i += Chunk) {
        const size_t n = std::min(Chunk, drugs.size() - i);
        QStringList terms;
        QVariantList args;
        for (size_t j = 0; j < n; ++j) {
            terms << (server ? QStringLiteral("(CAST(? AS VARCHAR), CAST(? AS VARCHAR))")
                             : QStringLiteral("(StockID = ? AND MediID = ?)"));
            args << drugs[i + j].first << drugs[i + j].second;
        }
        const RowSet rs =
            server ? m_conn.query(QStringLiteral("SELECT s.StockID, s.MediID, s.BatchNo, s.MinConvert, s.usefuldate FROM %1 s "
                                                 "INNER JOIN (VALUES %2) AS k (StockID, MediID) "
                                                 "ON s.StockID = k.StockID AND s.MediID = k.MediID "
                                                 "ORDER BY s.StockID COLLATE \"C\", s.MediID COLLATE \"C\", "
                                                 "s.BatchNo COLLATE \"C\" FOR UPDATE OF s")
                                      .arg(tableName(), terms.join(QStringLiteral(", "))),
                                  args)
                   : m_conn.query(QStringLiteral("SELECT StockID, MediID, BatchNo, MinConvert, usefuldate FROM %1 WHERE %2")
                                      .arg(tableName(), terms.join(QStringLiteral(" OR "))),
                                  args);
        for (int r = 0; r < rs.count(); ++r) {
            const QVariant d = rs.value(r, 4);
            out.push_back({{rs.value(r, 0).toString(), rs.value(r, 1).toString(), rs.value(r, 2).toString()},
                           Money::fromStored(rs.value(r, 3)),
                           d.isNull() ? QDate()
                                      : d.typeId() == QMetaType::QDate ? d.toDate()
                                                                       : QDate::fromString(d.toString().left(10), Qt::ISODate)});
        }
    }
    std::sort(out.begin(), out.end(), [](const HeldRow &a, const HeldRow &b) { return a.key < b.key; });
    return out;
}

// On the server engine a guarded take and its booking go as one statement,
// one round trip: the booking is written only when the take changed its row.
// Where that does not apply (the embedded engine,
// no booking to record): -1, with nothing done; 0 when the row held too
// little, 1 when taken and booked.
int StockLedger::guardedTakeBooked(const Resolved &r)
{
    if (m_conn.engine() != Engine::Postgres || m_billKind < 0 || m_table != StockTable::Stock || r.minQty.isZero()
        || !m_bookings.empty())
        return -1;
    if (!m_bookTime.isValid())
        m_bookTime = m_conn.serverNow();
    const StockLine &l = *r.line;
    QVariantList args{raw(r.minQty)};
    addRoundedArgs(args, {raw(r.minQty)}, r.minPerBase);
    addRoundedArgs(args, {raw(r.minQty)}, r.minPerMax);
    args << l.stockId << l.mediId << l.batchNo << raw(r.minQty);
    args << m_bookTime << m_billKind << (m_formNo.isEmpty() ? QStringLiteral("") : m_formNo) << l.stockId << l.mediId
         << l.batchNo << raw(-r.minQty);
    return m_conn.exec(QStringLiteral("WITH taken AS (%1 RETURNING 1) "
                                      "INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
                                      "SELECT CAST(? AS TIMESTAMP), CAST(? AS INTEGER), CAST(? AS VARCHAR), "
                                      "CAST(? AS VARCHAR), CAST(? AS VARCHAR), CAST(? AS VARCHAR), "
                                      "CAST(? AS BIGINT) FROM taken")
                           .arg(m_guardedTakeSql),
                       args);
}

// The VALUES rows of bookings [first, first + n), their values added to args.
QString StockLedger::bookingValues(size_t first, size_t n, QVariantList &args)
{
    QStringList values;
    for (size_t j = 0; j < n; ++j) {
        const Booking &b = m_bookings[first + j];
        values << QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
        args << m_bookTime << m_billKind << (m_formNo.isEmpty() ? QStringLiteral("") : m_formNo) << b.stockId << b.mediId
             << b.batchNo << raw(b.minQty);
    }
    return values.join(QStringLiteral(", "));
}

// On the server engine the locked rows' new quantities and the bill's
// bookings go as one statement when both fit one chunk; the rows are written
// in the given (key) order as writeRows() writes them. False, with nothing
// done, where that does not apply.
bool StockLedger::writeRowsWithBookings(std::vector<std::pair<const Resolved *, Money>> &rows)
{
    constexpr size_t Chunk = 100;
    if (m_conn.engine() != Engine::Postgres || rows.empty() || m_bookings.empty() || rows.size() > Chunk
        || m_bookings.size() > Chunk)
        return false;
    if (!m_bookTime.isValid())
        m_bookTime = m_conn.serverNow();
    QStringList values;
    QVariantList args;
    for (const auto &[r, minQty] : rows) {
        values << QStringLiteral("(?, ?, ?, CAST(? AS DATE), CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT))");
        args << r->line->stockId << r->line->mediId << r->line->batchNo << dateArg(QDate()) << raw(minQty)
             << raw(minQty / r->minPerBase) << raw(minQty / r->minPerMax);
    }
    const QString bookings = bookingValues(0, m_bookings.size(), args);
    m_conn.exec(QStringLiteral("WITH written AS (INSERT INTO %1 (StockID, MediID, BatchNo, usefuldate, MinConvert, BaseConvert, "
                               "MaxConvert) VALUES %2 ON CONFLICT (StockID, MediID, BatchNo) DO UPDATE SET "
                               "MinConvert = excluded.MinConvert, BaseConvert = excluded.BaseConvert, "
                               "MaxConvert = excluded.MaxConvert RETURNING 1) "
                               "INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) VALUES %3")
                    .arg(tableName(), values.join(QStringLiteral(", ")), bookings),
                args);
    rows.clear();
    m_bookings.clear();
    return true;
}

// Locks the rows of the keys (given in key order) and reads their smallest
// quantities: a chunk of keys per statement, the chunks in key order, each
// locking its rows in that order. Missing rows are absent from the answer.
std::map<Key, Money> StockLedger::lockRows(const std::vector<Key> &keys)
{
    std::map<Key, Money> out;
    constexpr size_t Chunk = 100;
    const bool server = m_conn.engine() == Engine::Postgres;
    // Rows are locked in byte order on the server, as the keys are ordered
    // here and on every other path, whatever the database's collation.
    for (size_t i = 0; i < keys.size(); i += Chunk) {
        const size_t n = std::min(Chunk, keys.size() - i);
        QStringList terms;
        QVariantList args;
        for (size_t j = 0; j < n; ++j) {
            const Key &k = keys[i + j];
            terms << (server ? QStringLiteral("(CAST(? AS VARCHAR), CAST(? AS VARCHAR), CAST(? AS VARCHAR))")
                             : QStringLiteral("(StockID = ? AND MediID = ? AND BatchNo = ?)"));
            args << std::get<0>(k) << std::get<1>(k) << std::get<2>(k);
        }
        // On the server the keys are joined as a list of values: a prepared
        // statement's generic plan then still reads each row by its key, where
        // a chain of ORs may scan the table.
        const RowSet rs =
            server ? m_conn.query(QStringLiteral("SELECT s.StockID, s.MediID, s.BatchNo, s.MinConvert FROM %1 s "
                                                 "INNER JOIN (VALUES %2) AS k (StockID, MediID, BatchNo) "
                                                 "ON s.StockID = k.StockID AND s.MediID = k.MediID AND s.BatchNo = k.BatchNo"
                                                 " ORDER BY s.StockID COLLATE \"C\", s.MediID COLLATE \"C\", "
                                                 "s.BatchNo COLLATE \"C\" FOR UPDATE OF s")
                                      .arg(tableName(), terms.join(QStringLiteral(", "))),
                                  args)
                   : m_conn.query(QStringLiteral("SELECT StockID, MediID, BatchNo, MinConvert FROM %1 WHERE %2")
                                      .arg(tableName(), terms.join(QStringLiteral(" OR "))),
                                  args);
        for (int r = 0; r < rs.count(); ++r)
            out[{rs.value(r, 0).toString(), rs.value(r, 1).toString(), rs.value(r, 2).toString()}] =
                Money::fromStored(rs.value(r, 3));
    }
    return out;
}

// Writes locked rows' new smallest quantities, with the base and largest ones
// recomputed from them, in one statement per chunk (rows in the given order),
// and empties the list.
void StockLedger::writeRows(std::vector<std::pair<const Resolved *, Money>> &rows)
{
    constexpr size_t Chunk = 100;
    const QString t = tableName();
    for (size_t i = 0; i < rows.size(); i += Chunk) {
        const size_t n = std::min(Chunk, rows.size() - i);
        QStringList values;
        QVariantList args;
        for (size_t j = 0; j < n; ++j) {
            const Resolved &r = *rows[i + j].first;
            const Money minQty = rows[i + j].second;
            values << QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
            args << r.line->stockId << r.line->mediId << r.line->batchNo << dateArg(QDate()) << raw(minQty)
                 << raw(minQty / r.minPerBase) << raw(minQty / r.minPerMax);
        }
        m_conn.exec(QStringLiteral("INSERT INTO %1 (StockID, MediID, BatchNo, usefuldate, MinConvert, BaseConvert, MaxConvert) "
                                   "VALUES %2 ON CONFLICT (StockID, MediID, BatchNo) DO UPDATE SET "
                                   "MinConvert = excluded.MinConvert, BaseConvert = excluded.BaseConvert, "
                                   "MaxConvert = excluded.MaxConvert")
                        .arg(t, values.join(QStringLiteral(", "))),
                    args);
    }
    rows.clear();
}

void StockLedger::preloadRules(const std::vector<StockLine> &lines)
{
    QSet<QString> missing;
    for (const StockLine &l : lines)
        if (!m_rules.contains(l.mediId))
            missing.insert(l.mediId);
    if (missing.size() < 2) {
        for (const QString &m : missing)
            rule(m);
        return;
    }
    // A bill's drugs in a few queries of many codes each; a whole store's in
    // one pass over every rule.
    RowSet rs;
    constexpr qsizetype Chunk = 500;
    if (missing.size() <= 20 * Chunk) {
        const QStringList codes(missing.cbegin(), missing.cend());
        for (qsizetype i = 0; i < codes.size(); i += Chunk) {
            const QStringList part = codes.mid(i, Chunk);
            QStringList marks;
            QVariantList args;
            for (const QString &code : part) {
                marks << QStringLiteral("?");
                args << code;
            }
            const RowSet chunk = m_conn.query(QString::fromLatin1(RuleLevelsSql)
                                                  + QStringLiteral("WHERE m.MediID IN (%1) ORDER BY m.MediID, d.Levels")
                                                        .arg(marks.join(QLatin1Char(','))),
                                              args);
            QVector<QVector<QVariant>> rows;
            for (const RowSet *set : {static_cast<const RowSet *>(&rs), &chunk})
                for (int r = 0; r < set->count(); ++r)
                    rows.push_back(set->row(r));
            rs = RowSet(chunk.columns(), std::move(rows));
        }
    } else {
        rs = m_conn.query(QString::fromLatin1(RuleLevelsSql) + QStringLiteral("ORDER BY m.MediID, d.Levels"));
    }
    std::vector<PackRule::Level> levels;
    QString current;
    auto flush = [&]() {
        if (!current.isEmpty() && missing.contains(current) && !levels.empty()) {
            try {
                m_rules.insert(current, PackRule::fromLevels(levels));
            } catch (const DbError &) {
                // left to rule(), which reports it for the line that needs it
            }
        }
        levels.clear();
    };
    for (int i = 0; i < rs.count(); ++i) {
        const QString medi = rs.value(i, 0).toString();
        if (medi != current) {
            flush();
            current = medi;
        }
        levels.push_back(levelAt(rs, i, levels.empty()));
    }
    flush();
}

void StockLedger::bulkAdd(const std::vector<StockLine> &lines)
{
    preloadRules(lines);
    // Sum the lines per key first: one statement may not touch a row twice.
    std::map<Key, Resolved> sums;
    for (const StockLine &l : lines) {
        const Resolved r = resolve(l);
        const Key k = keyOf(l);
        const auto it = sums.find(k);
        if (it == sums.end()) {
            sums.emplace(k, r);
        } else {
            it->second.minQty += r.minQty;
            if (!it->second.line->usefulDate.isValid())
                it->second.line = r.line;
        }
    }

    // Rows in key order (the map's), as every other path writes them.
    std::vector<Key> order;
    order.reserve(sums.size());
    for (const auto &kv : sums)
        order.push_back(kv.first);

    // New rows go in a chunk at a time (one statement shape per chunk size,
    // prepared once); 7 values a row stays below every engine's parameter
    // limit. Rows that already existed come back missing from RETURNING and
    // take the single-line path, which recomputes their other units.
    constexpr size_t Chunk = 100;
    const QString t = tableName();
    Transaction tx(m_conn);
    for (size_t i = 0; i < order.size(); i += Chunk) {
        const size_t n = std::min(Chunk, order.size() - i);
        QStringList values;
        QVariantList args;
        for (size_t j = 0; j < n; ++j) {
            const Resolved &r = sums.at(order[i + j]);
            const StockLine &l = *r.line;
            values << QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
            args << l.stockId << l.mediId << l.batchNo << dateArg(l.usefulDate) << raw(r.minQty)
                 << raw(r.minQty / r.minPerBase) << raw(r.minQty / r.minPerMax);
        }
        const RowSet inserted = m_conn.query(
            QStringLiteral("INSERT INTO %1 (StockID, MediID, BatchNo, usefuldate, MinConvert, BaseConvert, MaxConvert) "
                           "VALUES %2 ON CONFLICT (StockID, MediID, BatchNo) DO NOTHING "
                           "RETURNING StockID, MediID, BatchNo")
                .arg(t, values.join(QStringLiteral(", "))),
            args);
        if (inserted.count() == static_cast<int>(n))
            continue;
        std::set<Key> done;
        for (int k = 0; k < inserted.count(); ++k)
            done.insert({inserted.text(k, QStringLiteral("StockID")), inserted.text(k, QStringLiteral("MediID")),
                         inserted.text(k, QStringLiteral("BatchNo"))});
        for (size_t j = 0; j < n; ++j)
            if (!done.count(order[i + j]))
                upsert(sums.at(order[i + j]));
    }
    for (const Key &k : order) {
        const Resolved &r = sums.at(k);
        record(*r.line, r.minQty);   // the key's sum: its line holds only one part of it
    }
    flushBookings();
    tx.commit();
}

bool StockLedger::ensureZeroRow(const QString &stockId, const QString &mediId, const QString &batchNo,
                                const QDate &usefulDate)
{
    if (m_conn.scalar(QStringLiteral("SELECT BatchNo FROM %1 WHERE StockID = ? AND MediID = ?").arg(tableName()),
                      {stockId, mediId})
            .isValid())
        return false;
    Transaction t(m_conn);
    lockMasters(stockId, mediId);
    const bool created =
        m_conn.exec(QStringLiteral("INSERT INTO %1 (StockID, MediID, BatchNo, usefuldate, MinConvert, BaseConvert, MaxConvert) "
                                   "VALUES (?, ?, ?, ?, 0, 0, 0) ON CONFLICT (StockID, MediID, BatchNo) DO NOTHING")
                        .arg(tableName()),
                    {stockId, mediId, batchNo, dateArg(usefulDate)})
        == 1;
    t.commit();
    return created;
}

Money StockLedger::quantity(const QString &stockId, const QString &mediId, const QString &batchNo, UnitLevel level)
{
    const PackRule &r = rule(mediId);
    return r.fromMin(storedMin(stockId, mediId, batchNo, false), r.indexOf(level));
}

Money StockLedger::quantity(const QString &stockId, const QString &mediId, const QString &batchNo,
                            const QString &unitId)
{
    const PackRule &r = rule(mediId);
    const int idx = r.indexOf(unitId);
    if (idx < 0)
        throw DbError(QStringLiteral("单位[%1]不属于药品[%2]的包装规则。").arg(unitId.trimmed(), mediId));
    return r.fromMin(storedMin(stockId, mediId, batchNo, false), idx);
}

// ---- Bookings --------------------------------------------------------------

void StockLedger::setBill(int billKind, const QString &formNo, const QDateTime &bookTime)
{
    if (billKind < 0)
        throw DbError(QStringLiteral("单据类型无效。"));
    m_billKind = billKind;
    m_formNo = formNo.trimmed();
    m_bookTime = bookTime.isValid() ? QVariant(bookTime) : QVariant();   // else read at the bill's first booking
}

void StockLedger::record(const Resolved &r, bool in)
{
    record(*r.line, in ? r.minQty : -r.minQty);
}

void StockLedger::record(const StockLine &l, Money minQty)
{
    if (m_billKind < 0 || m_table != StockTable::Stock || minQty.isZero())
        return;
    m_bookings.push_back({l.stockId, l.mediId, l.batchNo, minQty});
}

// Bookings go in a chunk at a time, 7 values a row, in the caller's transaction.
void StockLedger::flushBookings()
{
    if (m_bookings.empty())
        return;
    if (!m_bookTime.isValid())
        m_bookTime = m_conn.serverNow();
    constexpr size_t Chunk = 100;
    for (size_t i = 0; i < m_bookings.size(); i += Chunk) {
        const size_t n = std::min(Chunk, m_bookings.size() - i);
        QVariantList args;
        const QString values = bookingValues(i, n, args);
        m_conn.exec(QStringLiteral("INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
                                   "VALUES %1")
                        .arg(values),
                    args);
    }
    m_bookings.clear();
}

namespace {
QDate dateValue(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// The expiry of merged rows: the earliest among the rows that hold stock, so
// a sold-out batch's old date does not make fresh stock read as expired; the
// earliest of all only when none holds any.
struct ExpiryPick {
    QDate held, any;
    void see(const QDate &d, Money qty)
    {
        if (!d.isValid())
            return;
        if (!any.isValid() || d < any)
            any = d;
        if (qty > Money() && (!held.isValid() || d < held))
            held = d;
    }
    QDate pick() const { return held.isValid() ? held : any; }
};
}

int StockLedger::mergeBatches(const QString &mediId, const QString &batchNo)
{
    const QString id = mediId.trimmed();
    const QString batch = batchNo.trimmed();
    if (id.isEmpty() || batch.isEmpty())
        throw DbError(QStringLiteral("药品编码和批号不能为空。"));
    const PackRule &r = rule(id);
    const QString t = tableName();
    Transaction tx(m_conn);
    // Opening rows first: the opening-stock procedures lock their row before
    // the stock row, and so does this.
    if (m_table == StockTable::Stock)
        mergeOpeningRows(id, batch, r);
    const RowSet rs = m_conn.query(QStringLiteral("SELECT StockID, usefuldate, MinConvert FROM %1 WHERE MediID = ? "
                                                  "ORDER BY StockID, BatchNo")
                                       .arg(t)
                                       + Dialect::forUpdate(m_conn.engine()),
                                   {id});
    struct Merged {
        Money minQty;
        ExpiryPick useful;
    };
    std::map<QString, Merged> byStock;
    for (int i = 0; i < rs.count(); ++i) {
        Merged &m = byStock[rs.value(i, 0).toString()];
        const Money q = Money::fromStored(rs.value(i, 2));
        m.minQty = m.minQty + q;
        m.useful.see(dateValue(rs.value(i, 1)), q);
    }
    const int base = r.indexOf(UnitLevel::Base);
    const int largest = r.levelCount() - 1;
    for (const auto &[stockId, m] : byStock) {
        m_conn.exec(QStringLiteral("DELETE FROM %1 WHERE StockID = ? AND MediID = ?").arg(t), {stockId, id});
        m_conn.exec(QStringLiteral("INSERT INTO %1 (StockID, MediID, BatchNo, usefuldate, MinConvert, BaseConvert, "
                                   "MaxConvert) VALUES (?, ?, ?, ?, ?, ?, ?)")
                        .arg(t),
                    {stockId, id, batch, dateArg(m.useful.pick()), raw(m.minQty), raw(r.fromMin(m.minQty, base)),
                     raw(r.fromMin(m.minQty, largest))});
    }
    // The drug's recorded movements follow its stock into the merged batch, so
    // a sheet by batch and the stock as of a date still add up for it.
    if (m_table == StockTable::Stock && !byStock.empty())
        m_conn.exec(QStringLiteral("UPDATE StockBooking SET BatchNo = ? WHERE MediID = ?"), {batch, id});
    tx.commit();
    return static_cast<int>(byStock.size());
}

// The drug's opening rows merge per warehouse into `batch` with its stock, so
// a later correction or delete of opening stock books against the batch that
// holds it. The quantities add exactly: in the rows' unit when they share
// one, else in the smallest unit; the price is the merged cost amount over
// the merged quantity.
void StockLedger::mergeOpeningRows(const QString &mediId, const QString &batch, const PackRule &rule)
{
    const RowSet rs = m_conn.query(QStringLiteral("SELECT StockID, BatchNo, UsefulDate, UnitID, Price, Quantity FROM StockInit "
                                                  "WHERE MediID = ? ORDER BY StockID, BatchNo")
                                       + Dialect::forUpdate(m_conn.engine()),
                                   {mediId});
    struct Row {
        QString unit;
        int level;
        Money price, qty;
        QDate useful;
    };
    std::map<QString, std::vector<Row>> byStock;
    bool anyOther = false;
    for (int i = 0; i < rs.count(); ++i) {
        Row row{rs.text(i, QStringLiteral("UnitID")).trimmed(), 0, Money::fromStored(rs.value(i, 4)),
                Money::fromStored(rs.value(i, 5)), dateValue(rs.value(i, 2))};
        row.level = rule.indexOf(row.unit);
        if (row.level < 0)
            throw DbError(QStringLiteral("单位[%1]不属于药品[%2]的包装规则。").arg(row.unit, mediId));
        anyOther = anyOther || rs.text(i, QStringLiteral("BatchNo")).trimmed() != batch;
        byStock[rs.value(i, 0).toString()].push_back(row);
    }
    if (!anyOther)
        return;
    for (const auto &[stockId, rows] : byStock) {
        bool oneUnit = true;
        for (const Row &row : rows)
            oneUnit = oneUnit && row.level == rows.front().level;
        Money qty, amount;
        ExpiryPick useful;
        for (const Row &row : rows) {
            qty += oneUnit ? row.qty : rule.toMin(row.qty, row.level);
            amount += Money::lineAmount(row.price, row.qty);
            useful.see(row.useful, row.qty);
        }
        const Money price = qty > Money() ? amount / qty
                            : oneUnit     ? rows.front().price
                                          : rows.front().price / rule.minPer(rows.front().level);
        m_conn.exec(QStringLiteral("DELETE FROM StockInit WHERE StockID = ? AND MediID = ?"), {stockId, mediId});
        m_conn.exec(QStringLiteral("INSERT INTO StockInit (StockID, MediID, BatchNo, UsefulDate, UnitID, Price, Quantity) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {stockId, mediId, batch, dateArg(useful.pick()), oneUnit ? rows.front().unit : rule.unitAt(0),
                     price.toStored(), qty.toStored()});
    }
}
