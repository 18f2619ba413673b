#pragma once
// Exchange files and their replay: how the rows of one table move from one
// store's database to another's.
//
// A file holds the rows of one query and belongs to one table, whose name is
// the file's name (no extension). It lives in the folder "Send" (what this
// store sends) or "accept" (what it receives) of the program folder. The file
// is an SQLite database of its own: a header (format version, table, store
// id, row count, checksum), the query's columns with their types in order, and
// the rows. It is written under a temporary name and renamed, so nobody reads
// half a file; the row count and the checksum refuse a damaged one.
//
// A file carries no SQL and no path: the table it goes into is named by the
// caller, every column of the file must be a column of that table, values are
// bound by the target column's type and NULL stays NULL.
#include "Connection.h"
#include "DbError.h"
#include "RowSet.h"

#include <QVector>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>

namespace Exchange {

// A file that cannot be written, read or replayed; the text says why (for the
// error log; it never holds a password).
class FileError : public DbError {
public:
    using DbError::DbError;
};

inline constexpr int FormatVersion = 1;

// The type of a column, as a file records it and as a table declares it.
enum class ColType { Text, Integer, Real, Date, DateTime, Time, Bytes };

struct Column {
    QString name;
    ColType type = ColType::Text;
};

struct File {
    int formatVersion = 0;
    QString table;                     // the table the rows belong to (the file's name)
    QString storeId;                   // the store that wrote it
    QVector<Column> columns;           // in the query's order
    QVector<QVector<QVariant>> rows;   // NULL is an invalid/null QVariant
    QStringList columnNames() const;
    int columnIndex(const QString &name) const;   // without regard to case; -1 when missing
};

// "<program folder>/Send" and "<program folder>/accept", created when missing,
// readable by their owner alone. Throw FileError when they cannot be made.
QString sendFolder();
QString acceptFolder();

// A plain table name: a letter or "_", then letters, digits or "_".
bool isTableName(const QString &name);
// The file of `table` in `folder`; throws FileError when `table` is not a
// plain table name (so no name can lead out of the folder).
QString filePath(const QString &folder, const QString &table);

// Writes the rows to `path`, whose base name is the table, replacing a file
// that is there. Column types come from `types` (one per column) when given,
// else from the values. The file is complete on disk before it replaces the
// old one. Throws FileError.
void WriteExchangeFile(const RowSet &rows, const QString &path, const QString &storeId,
                       const QVector<ColType> &types = {});
// Reads and checks the whole file at `path` into memory: missing, damaged
// (row count, checksum), of another shape, format version or table than its
// name says: FileError. For small files; a replay reads with FileReader.
File ReadExchangeFile(const QString &path);

// A file from outside is data, never code: it is opened read-only and
// refused at once unless it holds exactly the three plain tables a writer
// makes (no view, trigger, index or other object); its rows are read in
// storage order, a batch at a time, each row at most MaxRowBytes; more rows
// than its header declares are refused as soon as they come, fewer and a
// wrong checksum once the last row is read. A caller replays each batch
// inside its transaction and rolls back when a later batch or the end of
// the file is refused, so nothing of a refused file stays.
class FileReader {
public:
    // The largest row a file may hold, and about what one batch may hold.
    static constexpr int MaxRowBytes = 1 << 20;
    static constexpr qint64 MaxBatchBytes = 8 << 20;
    static constexpr int MaxColumns = 1000;
    static constexpr int BatchRows = 500;

    // Opens the file and reads its header and columns; the header must name
    // `table`, or the file's own name when `table` is empty. Throws FileError.
    explicit FileReader(const QString &path, const QString &table = {});
    ~FileReader();
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    const QString &path() const;
    int formatVersion() const;
    const QString &table() const;
    const QString &storeId() const;
    const QVector<Column> &columns() const;
    QStringList columnNames() const;
    int columnIndex(const QString &name) const;   // without regard to case; -1 when missing
    // The row count the header declares.
    qlonglong declaredRows() const;

    // The next rows (at most `maxRows`, fewer when they hold more than
    // MaxBatchBytes) in place of `rows`. False when no row is left: the file
    // was read to its end and its row count and checksum agree. Throws
    // FileError for a damaged or oversized row, more rows than declared, or a
    // count or checksum that disagrees at the end.
    bool next(QVector<QVector<QVariant>> &rows, int maxRows = BatchRows);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The columns of a table on the connection, in table order, with their
// declared types; empty when there is no such table.
QVector<Column> tableColumns(Connection &c, const QString &table);
// The declared types of `table` for the given columns, so that a file keeps
// dates as dates and numbers as numbers whatever the engine returned; empty
// (types from the values) when a column is not one of the table's, which the
// replay refuses anyway.
QVector<ColType> columnTypes(Connection &c, const QString &table, const QStringList &columns);

// Inserts `rows` into `table` naming `columns` explicitly, with batched
// prepared statements; each value is converted to its target column's type
// (FileError when it does not fit), NULL stays NULL. Every column must be a
// column of `table` (without regard to case), else FileError before anything
// is written. Joins the caller's transaction when one is open. Returns the
// number of rows inserted.
int insertRows(Connection &c, const QString &table, const QStringList &columns,
               const QVector<QVector<QVariant>> &rows);

// Inserts rows into one table with batched prepared statements, the
// target's columns and types looked up once: for rows that come a batch at
// a time. Every column named must be a column of the table (without regard
// to case), else FileError at construction, before anything is written.
// Joins the caller's transaction.
class RowInserter {
public:
    RowInserter(Connection &c, const QString &table, const QStringList &columns);
    ~RowInserter();
    RowInserter(const RowInserter &) = delete;
    RowInserter &operator=(const RowInserter &) = delete;
    int columnCount() const;
    // Inserts `rows` (each value converted to its column's type, FileError
    // when it does not fit); `first` numbers the first of them in messages;
    // `step` is told the rows done after each statement.
    void insert(const QVector<QVector<QVariant>> &rows, qlonglong first = 1,
                const std::function<void(int done)> &step = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Calls f(marks, args) for `values` in bound lists of a few fixed lengths
// ("?, ?, …" and their values), so a connection prepares few statements
// however many values there are; a short list repeats its last value, which
// an IN list does not mind.
template <typename F>
void inBatches(const QStringList &values, F f)
{
    static constexpr int Sizes[] = {1, 8, 64, 500};
    for (qsizetype at = 0; at < values.size();) {
        const qsizetype left = values.size() - at;
        int size = Sizes[std::size(Sizes) - 1];
        for (int s : Sizes)
            if (s >= left) {
                size = s;
                break;
            }
        QVariantList args;
        args.reserve(size);
        for (int i = 0; i < size; ++i)
            args << values.at(at + std::min<qsizetype>(i, left - 1));
        QStringList marks;
        for (int i = 0; i < size; ++i)
            marks << QStringLiteral("?");
        f(marks.join(QStringLiteral(", ")), args);
        at += std::min<qsizetype>(size, left);
    }
}

// What a window shows while a table moves: `label` in its label and the bar
// at value/maximum; maximum 0 hides the bar, an empty label empties the label.
using Progress = std::function<void(const QString &label, int value, int maximum)>;

// Who replays a file into the local database.
enum class ReplayKind {
    Download,   // the download from the head office
    Transfer,   // the base-data refresh before a transfer is confirmed
    Receive,    // the file receive window
    Pull        // a report window copying another store's rows
};

// The franchise store type (FdInfo.FdType): it keeps its own cost prices.
inline constexpr short FranchiseStore = 2;

// Replays the file at `path` into `table` on the local connection, with the
// store type's rules: at a franchise store (Download and Transfer kinds) a
// drug of MediInfo keeps the store's MaxCostPrice, BaseCostPrice and
// MinCostPrice (0 for a drug new to it); in the Transfer kind MediPriceInfo
// rows go in only for drugs that had no price row before the replay; in the
// Download kind a row of FdMediPrice_tmp replaces the waiting row of its drug
// and unit (the others wait on). The rows go in a batch at a time as they
// are read. All rows or none: in one
// transaction of its own, or inside the caller's. The file is not deleted
// here (the caller deletes it once its transaction committed). Throws
// FileError or DbError. Returns the rows inserted.
int ImportFileRows(Connection &c, const QString &path, const QString &table, ReplayKind kind, short storeType,
                   const QString &label = {}, const Progress &progress = {});

// Deletes the local rows of `table` that the replay of the file at `path`
// replaces: the whole table when `keyField` is empty (at a franchise store,
// for MediInfo, only the drugs the file no longer holds, so that the replay
// keeps the cost prices of the others); for FdRwMang the rows of the file's
// stores whose key is at or after the first file row's value; otherwise the rows whose key is one of
// the file's values, except MediInfo and MediPriceInfo at a franchise store,
// where nothing is deleted. Joins the caller's transaction. Throws FileError
// or DbError.
void ClearLocalTable(Connection &c, const QString &path, const QString &table, const QString &keyField,
                     ReplayKind kind, short storeType);

// ClearLocalTable and ImportFileRows in one transaction, then the file is
// deleted: a failure leaves the table as it was and the file in place.
// Inside a caller's transaction the file stays (nothing is stored before the
// caller commits): the caller deletes it after its commit.
// Returns the rows inserted.
int ReplaceFromFile(Connection &c, const QString &path, const QString &table, const QString &keyField,
                    ReplayKind kind, short storeType, const QString &label = {}, const Progress &progress = {});

// Deletes this store's rows (column Fdid) of `table` at the head office.
// Joins the caller's transaction. Throws DbError.
void ClearRemoteRows(Connection &head, const QString &table, const QString &storeId);

}
