#pragma once
// The stock ledger: the one place that changes the tables `Stock` and
// `StockZp`. Every check procedure books its bill's effect on stock through
// it; nothing else writes an INSERT or UPDATE on these tables.
//
// Quantities. A row holds the same quantity three times: in the smallest unit
// of the drug's packaging rule (`MinConvert`, level 1), in its base unit
// (`BaseConvert`) and in its largest unit (`MaxConvert`, the last level).
//
// ROUNDING RULE (the only one; everything below follows it):
//  * Every amount is a Money, an exact count of 1/10000.
//  * `MinConvert` is the quantity of record. It is kept exactly: a booking in
//    the smallest unit changes it by exactly the booked amount.
//  * A booking in another unit of the rule is first turned into smallest
//    units: quantity x (smallest units per unit of that level), the product
//    rounded to 1/10000 half away from zero. With whole-number levels (the
//    usual 盒x10板x12[片]) this is exact.
//  * `BaseConvert` and `MaxConvert` are never added to; after every booking
//    they are recomputed from the new `MinConvert`: MinConvert / (smallest
//    units per base or largest unit), rounded to 1/10000 half away from zero.
//    So they never drift, however many bookings a row sees.
//  * The factors "smallest units per unit of level k" are the product of the
//    level quantities 2..k of the rule, each product rounded to 1/10000.
//  * Stock tests (may this take go below zero?) compare smallest units.
//
// Transactions. The ledger runs on its caller's connection; every change it
// makes joins the caller's transaction, so the caller's rollback undoes it.
// On SQLite the caller's transaction is the single writer (BEGIN IMMEDIATE).
// On PostgreSQL a take locks the rows it changes until the caller commits,
// so two counters cannot sell the same last box: the second waits and then
// sees the box gone. A one-line take tests and changes its row in one guarded
// UPDATE (which takes the row lock); a take of several lines first locks every
// row with SELECT ... FOR UPDATE in key order (on PostgreSQL, when every row
// exists and holds enough, in the same statement that changes and books them). Every path that changes several
// rows (takes below zero allowed, adds) changes them in key order (warehouse,
// drug, batch) too, so two bills cannot deadlock.
#include "Connection.h"
#include "Money.h"

#include <QDate>
#include <QHash>
#include <QDateTime>
#include <QString>
#include <map>
#include <tuple>
#include <vector>

namespace StockLedgerTypes {
// The unit a quantity is given in, when no unit code is given.
enum class UnitLevel { Min, Base, Max };

// Which stock table: ordinary stock or gift stock (same shape).
enum class StockTable { Stock, Gift };

// Whether a take may leave a row below zero.
enum class NegativeStock {
    Refuse,      // never
    Allow,       // the caller has its own reason (e.g. the user accepted it)
    FromSysPara  // as the store's system parameter "Fu" says (1 = allowed)
};
}

// One booking line: a quantity of one drug and batch in one warehouse.
struct StockLine {
    QString stockId;      // warehouse
    QString mediId;       // drug
    QString batchNo;      // batch
    QDate usefulDate;     // expiry; written when the row is created or had none
    Money quantity;       // amount to add or take, zero or more
    QString unitId;       // a unit of the drug's packaging rule; empty: use `level`
    StockLedgerTypes::UnitLevel level = StockLedgerTypes::UnitLevel::Base;
};

// A line a take could not book: what was wanted and what the row holds, both
// in the line's own unit (available is 0 when the batch has no row).
struct ShortLine {
    QString stockId;
    QString mediId;
    QString batchNo;
    QString unitId;       // the line's unit code (empty when given by level)
    Money wanted;
    Money available;
};

// A quantity of a drug taken from a warehouse across the drug's batches there
// (a bundle's part): earliest expiry first (rows without one last, then by
// batch), each batch down to what it holds; what none holds goes on the last
// batch, or on a new row under `newBatch` when the drug has no row there.
struct SpreadLine {
    QString stockId;
    QString mediId;
    Money minQty;         // in the drug's smallest unit
    QString newBatch;     // the batch of a row created when the drug has none
};

// A bundle's part drug and what of it a bundle line holds, in the part's
// smallest unit.
struct BundlePart {
    QString mediId;
    Money minQty;
};

struct TakeResult {
    bool ok = true;                  // false: nothing was changed
    std::vector<ShortLine> shortLines;
    // One line of text per short line, for the refusal message of a check procedure.
    QString message() const;
};

// A drug's packaging rule as the ledger uses it: smallest units per unit of
// each level, and which levels are base and largest.
class PackRule {
public:
    struct Level {
        QString unitId;
        Money quantity;   // units of the level below in one unit of this level (1 for level 1)
        bool isBase = false;
    };
    PackRule() = default;
    // Levels in ladder order, smallest first. Throws DbError unless the ladder
    // is usable: at least one level, exactly one base level, quantities > 0.
    static PackRule fromLevels(const std::vector<Level> &levels);

    int levelCount() const { return static_cast<int>(m_perLevel.size()); }
    Money minPerBase() const { return m_perLevel.at(m_baseIndex); }
    Money minPerMax() const { return m_perLevel.back(); }
    // Smallest units in one unit of level index i (0 = smallest).
    Money minPer(int i) const { return m_perLevel.at(i); }
    // Index of the unit code in the ladder, -1 when the rule has no such unit.
    int indexOf(const QString &unitId) const;
    int indexOf(StockLedgerTypes::UnitLevel level) const;
    // The unit code of level index i.
    QString unitAt(int i) const { return m_units.at(i); }

    // Quantity in level i -> smallest units, and back (rounding rule above).
    Money toMin(Money q, int i) const;
    Money fromMin(Money minQty, int i) const;

private:
    std::vector<Money> m_perLevel;
    std::vector<QString> m_units;
    int m_baseIndex = 0;
};

class StockLedger {
public:
    using UnitLevel = StockLedgerTypes::UnitLevel;
    using StockTable = StockLedgerTypes::StockTable;
    using NegativeStock = StockLedgerTypes::NegativeStock;

    explicit StockLedger(Connection &c, StockTable table = StockTable::Stock);

    // Adds the lines (receipts, returns in, overflows, transfers in, opening
    // stock). A missing row is created. Throws DbError on a bad line (unknown
    // drug or unit, negative quantity) or a failed statement.
    // A created row (here, by a take below zero or by ensureZeroRow) is the
    // first use of its drug and warehouse: their master rows are share-locked
    // first, so a workstation deleting either waits for this transaction and
    // then sees the row. A drug or warehouse missing from the store (deleted
    // meanwhile) refuses the line. Rows that exist take no such lock.
    void add(const StockLine &line);
    void add(const std::vector<StockLine> &lines);

    // Takes the lines (sales, returns out, losses, transfers out). All or
    // nothing: when any line would go below zero and the rule does not allow
    // it, nothing is changed and the result lists every short line (lines of
    // the same warehouse, drug and batch are tested together). Throws DbError
    // on a bad line or a failed statement.
    TakeResult take(const std::vector<StockLine> &lines, NegativeStock rule = NegativeStock::FromSysPara);
    TakeResult take(const StockLine &line, NegativeStock rule = NegativeStock::FromSysPara);
    // The lines as above and the spread lines in one take: every row of both
    // kinds' drugs in their warehouses is locked once, together, in key order,
    // so two bills whose lines and bundles cross cannot deadlock. The lines are
    // tested as above (refused: nothing changed); the spread lines are never
    // refused and spread over what the rows hold once the lines are taken.
    TakeResult take(const std::vector<StockLine> &lines, NegativeStock rule, const std::vector<SpreadLine> &spread);

    // Generated stores and loaded data: many lines added in few statements
    // (each statement shape prepared once). Lines of the same key are summed.
    // It takes no master locks (see add): nothing is deleted while a store is
    // loaded.
    void bulkAdd(const std::vector<StockLine> &lines);

    // Makes sure a row of quantity 0 exists for the drug in the warehouse, so a
    // sale may later take it below zero; an existing row of the drug in that
    // warehouse is left as it is. Returns true when a row was created.
    bool ensureZeroRow(const QString &stockId, const QString &mediId, const QString &batchNo,
                       const QDate &usefulDate = QDate());

    // The row's quantity in the given unit of the drug (0 without a row).
    Money quantity(const QString &stockId, const QString &mediId, const QString &batchNo,
                   UnitLevel level = UnitLevel::Base);
    Money quantity(const QString &stockId, const QString &mediId, const QString &batchNo,
                   const QString &unitId);

    // The drug's packaging rule (read once per ledger). Throws DbError when
    // the drug or its rule is missing.
    const PackRule &rule(const QString &mediId);

    // A drug's rule the caller has read in its own transaction: the ledger
    // uses it rather than read the rule again. A rule already held is kept.
    void useRule(const QString &mediId, const PackRule &rule);

    // The parts of `quantity` of bundle drug `mediId` in its unit `unitId`
    // (GroupMedi keeps each part's smallest units per bundle default unit, or
    // base unit when the default is not in the bundle's rule), parts of no
    // quantity left out, by part code. Kept in smallest units until the
    // part's share: a bundle in a small unit is a fraction of its default unit
    // that four places would cut. Throws DbError when the rule has no such unit.
    std::vector<BundlePart> bundleParts(const QString &mediId, const QString &unitId, Money quantity);

    // True when system parameter "Fu" allows negative stock (read once per ledger).
    bool negativeAllowed();

    QString tableName() const;

    // The bill the following bookings belong to (its kind as bill numbers are
    // drawn, 0 for opening stock, and its number). Once set, every add and take
    // on the Stock table is recorded in StockBooking, in the caller's
    // transaction, with the server time, the key and the signed smallest-unit
    // quantity: stocktaking and stock-as-of-date read their movements there.
    // Without a bill (generated stores, loading data) nothing is recorded.
    // `bookTime`, when valid, is the server time the caller has read for the
    // bill already; otherwise the ledger reads it at the first booking.
    void setBill(int billKind, const QString &formNo, const QDateTime &bookTime = QDateTime());
    // Turns every row of the drug into one row per warehouse under `batchNo`
    // (a drug put under batch-number management): the rows' smallest units
    // summed exactly, the earliest expiry of the rows holding stock kept, base
    // and largest quantities recomputed by the rounding rule. The drug's
    // opening rows merge the same way in the same transaction. Totals do not
    // change, so nothing is booked; the drug's recorded bookings move to
    // `batchNo` with its stock.
    // Returns the number of warehouses whose rows were merged.
    int mergeBatches(const QString &mediId, const QString &batchNo);

private:
    struct Resolved {
        const StockLine *line;
        int levelIndex;
        Money minQty;     // the line's quantity in smallest units
        Money minPerBase;
        Money minPerMax;
    };
    Resolved resolve(const StockLine &line);
    void upsert(const Resolved &r);
    void addTo(const Resolved &r);
    void lockMasters(const QString &stockId, const QString &mediId);
    void mergeOpeningRows(const QString &mediId, const QString &batch, const PackRule &rule);
    bool guardedTake(const Resolved &r);
    void applyTake(const Resolved &r);
    Money storedMin(const QString &stockId, const QString &mediId, const QString &batchNo, bool lock);
    using RowKey = std::tuple<QString, QString, QString>;   // warehouse, drug, batch
    std::map<RowKey, Money> lockRows(const std::vector<RowKey> &keys);
    bool takeAtOnce(std::vector<Resolved> rs, const std::map<RowKey, std::pair<Money, Money>> &rows, NegativeStock rule);
    void writeRows(std::vector<std::pair<const Resolved *, Money>> &rows);
    void writeTaken(std::vector<Resolved> &rs, const std::map<RowKey, Money> &held,
                    const std::map<RowKey, Money> &wanted);
    struct HeldRow {
        RowKey key;
        Money minQty;
        QDate usefulDate;
    };
    std::vector<HeldRow> lockDrugRows(const std::vector<std::pair<QString, QString>> &drugs);
    bool writeRowsWithBookings(std::vector<std::pair<const Resolved *, Money>> &rows);
    int guardedTakeBooked(const Resolved &r);
    QString bookingValues(size_t first, size_t n, QVariantList &args);
    void preloadRules(const std::vector<StockLine> &lines);
    void record(const Resolved &r, bool in);
    void record(const StockLine &l, Money minQty);
    void flushBookings();

    Connection &m_conn;
    StockTable m_table;
    QString m_upsertSql;
    QString m_takeSql;
    QString m_guardedTakeSql;
    QString m_addSql;
    QHash<QString, PackRule> m_rules;
    int m_fu = -1;   // -1 not read yet
    int m_billKind = -1;   // -1: no bill, nothing recorded
    QString m_formNo;
    QVariant m_bookTime;
    struct Booking {
        QString stockId, mediId, batchNo;
        Money minQty;
    };
    std::vector<Booking> m_bookings;   // recorded, not yet written
};
