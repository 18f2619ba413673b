#pragma once
// Helpers shared by the demo seed and the benchmark generator.
#include "Connection.h"
#include "Money.h"
#include "StockLedger.h"

#include <QStringList>
#include <QVariantList>
#include <vector>

namespace DemoUtil {
// Collects rows and writes them as multi-row INSERT statements of at most
// `rowsPerStatement` rows; each statement shape is prepared once by the
// connection.
class BatchInsert {
public:
    BatchInsert(Connection &c, const QString &table, const QStringList &columns, int rowsPerStatement = 100);
    void add(const QVariantList &row);
    void flush();
    qint64 written() const { return m_written; }

private:
    QString statement(int rows) const;
    Connection &m_conn;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement;
    QVariantList m_pending;
    int m_pendingRows = 0;
    qint64 m_written = 0;
};

// A packaging-rule ladder, smallest level first.
struct Level {
    QString unitName;
    Money quantity;   // units of the level below (1 for the first level)
    bool isBase = false;
};
// Parses "片|板12|[盒]2|件100": the first level, then each larger level with
// its quantity; the base level in square brackets.
std::vector<Level> parseLadder(const QString &text);
// The rule's name as the packaging-rule window builds it ("盒x10板x12[片]").
QString ladderName(const std::vector<Level> &levels);
// The ladder as the stock ledger converts it, so prices follow the same
// factors as the stock. Throws DbError unless it has exactly one base level.
PackRule packRule(const std::vector<Level> &levels);

// Writes the packaging rule `id` (its name built by ladderName) with one
// detail row per level; unitIds holds the unit code of each level.
void insertRule(Connection &c, const QString &id, const QString &helpCode, const std::vector<Level> &levels,
                const std::vector<QString> &unitIds);

// True when the store's drug table already holds rows: neither generator
// writes into such a store.
bool hasDrugs(Connection &c);

// EAN-13 barcode from its first twelve digits.
QString ean13(const QString &twelveDigits);
}
