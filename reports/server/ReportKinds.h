#pragma once
// The summary report kinds. Every kind has its row in the kind catalogue
// (caption, family, whether it is queried over a date range, the columns
// whose equal neighbours the report window merges, its menu item, how the
// window filters it, how it prints and whether it exports). A kind is in the
// kind table, and so reachable from its menu item, once its own work defines
// it: its fixed query, its money columns, its range rule and its print layout.
//
// A kind's query is a fixed statement or a registered procedure: the range,
// the window's options and the filter's values are bound, never spliced; the
// filter's condition names the result's own columns, quoted, with "?" marks.
#include "Connection.h"
#include "RowSet.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace ReportKinds {

// The four report routines that share the kinds between them.
enum class Family { None, Purchase, Stock, Sales, Profit };
// Server kinds take the filter inside their fixed query; the others narrow
// the rows the grid shows.
enum class FilterRoad { Grid, Server };
// What the window hands a kind as its kind text for preview, print and
// export (NotPassed: the routine takes none; NoOutput: the kind has no such output).
enum class KindText { NoOutput, Empty, ValueBox, Client, AllRows, NotPassed };
// Date-time kinds take start <= t <= end with the pickers' values, the end
// second whole; kinds cut to dates take whole days (from the start day
// 00:00:00 to before the day after the end day).
enum class RangeRule { DateTime, WholeDays };
// The stock condition of the stock kinds' option box.
enum class StockChoice { None, All, InStock, NoStock };

// The filter and options of one query.
struct KindFilter {
    QString condition;        // over quoted result columns, "?" marks; empty: none
    QVariantList args;        // the condition's values, in order
    StockChoice stock = StockChoice::None;
};

// One query request as the kind's query receives it.
struct KindRequest {
    int kind = 0;
    QDateTime start;
    QDateTime end;
    RangeRule range = RangeRule::DateTime;
    bool allUnits = false;
    QString kindText;         // a value to bind or compare, never SQL
    KindFilter filter;
    QString shopId;           // the own store, for kinds that depend on its type
    // Set for a kind that lists nothing until a filter is applied, while no
    // filter is: the query returns its columns and no rows.
    bool noRows = false;

    // The range on a column of the kind's statement by the kind's rule, its
    // values appended to `args`: "(col >= ? AND col < ?)", the end second whole or the days whole.
    QString rangeOn(const QString &column, QVariantList &args) const;
    // " AND (condition)" with the condition's values appended, or empty.
    QString andFilter(QVariantList &args) const;
    // The stock choice on a quantity column: "col > 0", "col <= 0", or empty
    // (all stock, or no choice).
    QString stockOn(const QString &column) const;
};

// A kind's fixed statement built in order, each piece's values bound after
// those of the pieces before it.
class KindStatement {
public:
    explicit KindStatement(const KindRequest &request) : m_request(request) {}
    // Fixed text of the kind's own, with its values for its "?" marks.
    KindStatement &text(const QString &sql, const QVariantList &values = {});
    // The range on a column by the kind's rule.
    KindStatement &range(const QString &column);
    // " AND (condition)" of the filter in force, when there is one.
    KindStatement &filter();
    // " AND " the stock choice on a quantity column, when one is made.
    KindStatement &stock(const QString &column);
    const QString &sql() const { return m_sql; }
    const QVariantList &args() const { return m_args; }
    RowSet run(Connection &c) const { return c.query(m_sql, m_args); }

private:
    const KindRequest &m_request;
    QString m_sql;
    QVariantList m_args;
};

using KindQuery = std::function<RowSet(Connection &, const KindRequest &)>;

// What a kind's own work defines.
struct KindDefinition {
    KindQuery query;
    QStringList moneyColumns;   // stored amounts (ten-thousandths)
    RangeRule range = RangeRule::DateTime;
    QString designer;           // the print layout (":/layouts/<designer>.json"); empty: no print-out
    QString layoutName;         // the name its column and style settings are stored under
    bool emptyUntilFiltered = false;   // no rows until a filter is applied (see KindRequest::noRows)
};

struct Kind {
    int kind = 0;
    QString caption;
    Family family = Family::None;
    bool byDate = true;
    QStringList merge;
    QString menuItem;
    FilterRoad road = FilterRoad::Grid;
    KindText printText = KindText::NoOutput;    // NoOutput: no preview or print
    KindText exportText = KindText::NoOutput;   // NoOutput: no export
    KindDefinition definition;
};

// The catalogue row of a kind (its definition empty until it is defined);
// nullptr for a kind no family lists.
const Kind *catalogued(int kind);
// The kind when it is in the kind table (catalogued and defined), else nullptr.
const Kind *find(int kind);
// Puts a catalogued kind into the kind table; false for a kind no family lists.
bool define(int kind, KindDefinition definition);
// Takes every definition out of the table again (tests).
void clearDefinitions();
// Every catalogued kind, in family order.
QList<int> allKinds();
// The reads of one report in one state of the store, writing nothing: a
// read transaction, rolled back when the snapshot ends. On the embedded
// engine it holds no write lock, so the counters go on selling while a long
// report reads. Inside a transaction already open the reads join it. On
// the server engine a snapshot of its own also gives its statements room to
// group and sort a year's lines in memory, and plans them without compiling
// them to machine code (settings that end with the snapshot).
class ReadSnapshot {
public:
    explicit ReadSnapshot(Connection &c);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

private:
    Connection &m_conn;
    bool m_own = false;
};

// A report's reads that do not need its main statement's rows, run beside
// it on a second connection to the store: on the server engine, inside a
// snapshot of ReadSnapshot, the second connection reads the very same state
// of the store (the snapshot passed on by name) with the same settings, and
// takes the statements in turn while the report's own connection runs its
// main statement; take() then reads the ones not yet begun on the report's
// connection. Elsewhere (the embedded engine, a transaction that may write),
// or when the second connection cannot be opened or would wait for a table
// lock, the report's own connection reads them all. The second connection's
// statements are bound by the connection values' timeout, as the first's.
class ReadBeside {
public:
    struct Read {
        QString sql;
        QVariantList args;
    };
    ReadBeside(Connection &c, std::vector<Read> reads);
    // Stops the second connection at its next statement and waits for it.
    ~ReadBeside();
    ReadBeside(const ReadBeside &) = delete;
    ReadBeside &operator=(const ReadBeside &) = delete;

    // The reads' rows, in the reads' order; a failure of the second
    // connection's statements is thrown here.
    std::vector<RowSet> take();

private:
    // What both connections share: each statement is taken once, and its
    // rows are there once it has been read.
    struct Shared {
        std::vector<Read> reads;
        std::vector<std::optional<RowSet>> rows;
        std::atomic<size_t> next{0};
    };
    Connection &m_conn;
    std::shared_ptr<Shared> m_shared;
    std::future<void> m_beside;
};

// A term of an ORDER BY that both engines sort alike: a text by its bytes
// (the embedded engine's own order; the "C" collation on the server engine,
// whatever the server's locale), so that names in Chinese come in one order.
QString sameOrder(const Connection &c, const QString &expression);

// The moment after a range's end second, the end of a date-time kind's
// range: a stored time may carry a fraction of its second (a store written
// before times were kept to the second, or a time given as text).
QDateTime afterEndSecond(const QDateTime &end);

// A procedure's date-time argument: a date-time, or its text as
// "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss" or "yyyy-MM-dd". Throws
// DbError (13) on anything else.
QDateTime rangeArg(const QVariantList &args, int i);
// A range's end argument as the moment its range stops before: the end
// second taken whole (afterEndSecond of rangeArg).
QDateTime endArg(const QVariantList &args, int i);

// Runs a kind's query for a request, reading only: inside a transaction that
// is rolled back (read-only on the server engine), so that a report writes
// nothing and its statements see one snapshot. Throws DbError.
RowSet runQuery(Connection &c, const Kind &k, KindRequest request);
}
