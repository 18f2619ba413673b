/*
 * Carries table rows between databases as checked SQLite files. WriteExchangeFile types the
 * values, hashes them as it writes and renames a finished temporary file into place; FileReader
 * refuses a file of another shape and hands its rows out in batches. A replay joins the reader to
 * a Clearer, which deletes what the file replaces, and a RowInserter, which converts and inserts.
 * Row count and checksum are proved once FileReader::next reaches the end, so the replay's
 * transaction commits after that. Writer and reader share toTyped, storedForm and feedValue: a
 * change there changes the checksum of the same data.
 */
#include "ExchangeFile.h"
#include "AppPaths.h"
#include "SqliteHandle.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QTime>
#include <QLocale>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace Exchange {

namespace {

// Needed for years that formatDate cannot write in four digits; the common case builds the same
// layout by hand.
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// Statements carry at most this many bound values (both engines take more),
// and at most this many rows.
constexpr int MaxValuesPerStatement = 30000;
// The row limit rules for narrow tables and the value limit for wide ones: at 500 rows the two
// meet at 60 columns (30000 / 500), and beyond that batchRows lowers the number of rows.
constexpr int MaxRowsPerStatement = 500;
// The embedded engine's binding grows faster than the values it binds: there
// a statement of 100 rows inserts two to three times faster than one of 500.
constexpr int MaxRowsPerEmbeddedStatement = 100;

// These names are stored in the file's columns table and go into the checksum, so another spelling
// makes existing files unreadable.
QString typeName(ColType t)
{
    switch (t) {
    case ColType::Text: return QStringLiteral("Text");
    case ColType::Integer: return QStringLiteral("Integer");
    case ColType::Real: return QStringLiteral("Real");
    case ColType::Date: return QStringLiteral("Date");
    case ColType::DateTime: return QStringLiteral("DateTime");
    case ColType::Time: return QStringLiteral("Time");
    case ColType::Bytes: return QStringLiteral("Bytes");
    }
    return QStringLiteral("Text");
}

// The reverse of typeName, found by trying each type, so the two cannot drift apart. The match is
// case-sensitive, and `t` is left alone when the name is unknown. A type added to ColType has to
// be added to this list as well.
bool typeFromName(const QString &name, ColType *t)
{
    for (ColType c : {ColType::Text, ColType::Integer, ColType::Real, ColType::Date, ColType::DateTime, ColType::Time,
                      ColType::Bytes}) {
        if (typeName(c) == name) {
            *t = c;
            return true;
        }
    }
    return false;
}

// One letter per type for the checksum. DateTime and Time take M and H because D and T are already
// used; two types sharing a letter would weaken the distinction the checksum makes between them.
char typeTag(ColType t)
{
    switch (t) {
    case ColType::Text: return 'T';
    case ColType::Integer: return 'I';
    case ColType::Real: return 'R';
    case ColType::Date: return 'D';
    case ColType::DateTime: return 'M';
    case ColType::Time: return 'H';
    case ColType::Bytes: return 'B';
    }
    return 'T';
}

// The Qt type that holds a value of this column type. It also serves to make typed NULLs: a
// QVariant built from a QMetaType alone holds no value but still tells the driver which type is
// bound.
QMetaType metaTypeOf(ColType t)
{
    switch (t) {
    case ColType::Text: return QMetaType::fromType<QString>();
    case ColType::Integer: return QMetaType::fromType<qlonglong>();
    case ColType::Real: return QMetaType::fromType<double>();
    case ColType::Date: return QMetaType::fromType<QDate>();
    case ColType::DateTime: return QMetaType::fromType<QDateTime>();
    case ColType::Time: return QMetaType::fromType<QTime>();
    case ColType::Bytes: return QMetaType::fromType<QByteArray>();
    }
    return QMetaType::fromType<QString>();
}

// A QVariant can be valid and yet hold a null QString, QByteArray, QDate, QDateTime or QTime, so
// the held value is asked too. Zero, false and a text that is empty but not null are values, not
// NULL.
bool isNullValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isNull();
    case QMetaType::QByteArray: return v.toByteArray().isNull();
    case QMetaType::QDate: return v.toDate().isNull();
    case QMetaType::QDateTime: return v.toDateTime().isNull();
    case QMetaType::QTime: return v.toTime().isNull();
    default: return false;
    }
}

// Bool and the character types count as integers, so a true value travels as the number 1.
bool isIntegerType(int id)
{
    switch (id) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Used when the caller gives no column types: WriteExchangeFile asks it about the first value of a
// column that is not NULL. Whatever is not listed becomes Text.
ColType typeOfValue(const QVariant &v)
{
    const int id = v.typeId();
    if (isIntegerType(id))
        return ColType::Integer;
    switch (id) {
    case QMetaType::Double:
    case QMetaType::Float:
        return ColType::Real;
    case QMetaType::QDate: return ColType::Date;
    case QMetaType::QDateTime: return ColType::DateTime;
    case QMetaType::QTime: return ColType::Time;
    case QMetaType::QByteArray: return ColType::Bytes;
    default: return ColType::Text;
    }
}

// Dates and times are read and written in a few fixed forms; a file holds
// thousands of them, so the common forms are handled by hand.
bool digitsAt(const QString &s, qsizetype pos, int count, int *out)
{
    // A text too short for the field fails here, which keeps the index below within the string.
    // `out` is written on success only.
    if (pos + count > s.size())
        return false;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        // The UTF-16 unit is compared directly, so digits of other scripts, signs and blanks are
        // refused. In "2024-05-07", position 5 with a count of 2 gives 0 * 10 + 0, then 0 * 10 + 5
        // = 5.
        const char16_t c = s.at(pos + i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c - u'0');
    }
    *out = n;
    return true;
}

// "yyyy-MM-dd" at the start of `s`.
QDate dateAt(const QString &s)
{
    int y = 0, m = 0, d = 0;
    // The length is tested first because the `at` calls after it need ten characters.
    if (s.size() < 10 || s.at(4) != u'-' || s.at(7) != u'-' || !digitsAt(s, 0, 4, &y) || !digitsAt(s, 5, 2, &m)
        || !digitsAt(s, 8, 2, &d))
        return QDate();
    // QDate itself judges the calendar: 2023-02-30 has the right form but gives an invalid date,
    // which the callers test for.
    return QDate(y, m, d);
}

// "HH:mm", "HH:mm:ss" or "HH:mm:ss.zzz" from `pos` to the end of `s`.
QTime timeAt(const QString &s, qsizetype pos)
{
    // The length left tells the form: 5 is HH:mm, 8 adds seconds and 12 adds milliseconds, as in
    // 08:30:15.250. Any other length is refused, and a part that is absent stays 0.
    const qsizetype n = s.size() - pos;
    int h = 0, mi = 0, sec = 0, ms = 0;
    if ((n != 5 && n != 8 && n != 12) || s.at(pos + 2) != u':' || !digitsAt(s, pos, 2, &h) || !digitsAt(s, pos + 3, 2, &mi))
        return QTime();
    if (n >= 8 && (s.at(pos + 5) != u':' || !digitsAt(s, pos + 6, 2, &sec)))
        return QTime();
    if (n == 12 && (s.at(pos + 8) != u'.' || !digitsAt(s, pos + 9, 3, &ms)))
        return QTime();
    // Values out of range, such as 24:00, make an invalid QTime here, which the callers treat as
    // not a time.
    return QTime(h, mi, sec, ms);
}

QDate parseDate(const QString &text)
{
    const QString s = text.trimmed();
    // A longer text is accepted when a blank or a T follows the tenth character; the date is taken
    // from its front and the time behind it is not checked. So "2024-05-07 08:30:00" gives
    // 2024-05-07, while "2024-05-071" is refused.
    if (s.size() != 10 && !(s.size() > 10 && (s.at(10) == u' ' || s.at(10) == u'T')))
        return QDate();
    return dateAt(s);
}

QTime parseTime(const QString &text)
{
    return timeAt(text.trimmed(), 0);
}

QDateTime parseDateTime(const QString &text)
{
    const QString s = text.trimmed();
    // An invalid date returns before `s.at(10)` is reached, so from here on the text has at least
    // ten characters.
    const QDate d = dateAt(s);
    if (!d.isValid())
        return QDateTime();
    // A date alone means the start of that day, the same as toTyped makes of a QDate.
    if (s.size() == 10)
        return d.startOfDay();
    if (s.at(10) != u' ' && s.at(10) != u'T')
        return QDateTime();
    // A time that does not parse makes the whole value invalid; it is not quietly taken as
    // midnight.
    const QTime t = timeAt(s, 11);
    return t.isValid() ? QDateTime(d, t) : QDateTime();
}

// Fills the places from the right, with leading zeros: 7 in two places becomes 07. Digits that do
// not fit are dropped, so the caller must make sure that the value fits.
void putDigits(QChar *out, int value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
}

QString formatDate(const QDate &d)
{
    // putDigits would cut the year 12345 to 2345, so years outside 0 to 9999 go through Qt's own
    // formatting.
    if (d.year() < 0 || d.year() > 9999)
        return d.toString(DateFormat);
    QString s(10, Qt::Uninitialized);
    QChar *p = s.data();
    putDigits(p, d.year(), 4);
    p[4] = u'-';
    putDigits(p + 5, d.month(), 2);
    p[7] = u'-';
    putDigits(p + 8, d.day(), 2);
    return s;
}

// "HH:mm:ss", with ".zzz" when `ms` is true.
QString formatTime(const QTime &t, bool ms)
{
    // The buffer is not initialised, so every one of its 8 or 12 places must be written below,
    // separators included.
    QString s(ms ? 12 : 8, Qt::Uninitialized);
    QChar *p = s.data();
    putDigits(p, t.hour(), 2);
    p[2] = u':';
    putDigits(p + 3, t.minute(), 2);
    p[5] = u':';
    putDigits(p + 6, t.second(), 2);
    if (ms) {
        p[8] = u'.';
        putDigits(p + 9, t.msec(), 3);
    }
    return s;
}

// `separator` between date and time: 'T' in the file, ' ' in text columns.
QString formatDateTime(const QDateTime &t, QChar separator, bool ms)
{
    return formatDate(t.date()) + separator + formatTime(t.time(), ms);
}

// The value as `t` holds it (qlonglong, double, QString, QDate, QDateTime,
// QTime, QByteArray), an invalid QVariant for NULL; `ok` false when it does
// not fit.
QVariant toTyped(const QVariant &v, ColType t, bool *ok)
{
    *ok = true;
    // NULL fits every type: the result is an invalid QVariant with `ok` still true. Callers
    // therefore have to look at `ok` first and at validity second.
    if (isNullValue(v))
        return QVariant();
    const int id = v.typeId();
    switch (t) {
    case ColType::Integer: {
        if (isIntegerType(id))
            return QVariant(v.toLongLong());
        if (id == QMetaType::Double || id == QMetaType::Float) {
            // A whole number only: a fraction would be cut off.
            const double d = v.toDouble();
            // The bound of 9.0e18 lies below the largest qlonglong (about 9.22e18), because
            // converting a double beyond that range is undefined. So 12.0 becomes 12, while 12.5,
            // infinity and NaN are refused.
            if (std::isfinite(d) && std::fabs(d) < 9.0e18 && d == std::trunc(d))
                return QVariant(qlonglong(d));
            break;
        }
        if (id == QMetaType::QString) {
            bool good = false;
            // Blanks around the number are allowed, but the whole of the rest must be an integer:
            // " 7 " gives 7 and "7.0" fails.
            const qlonglong n = v.toString().trimmed().toLongLong(&good);
            if (good)
                return QVariant(n);
        }
        break;
    }
    case ColType::Real: {
        if (isIntegerType(id) || id == QMetaType::Double || id == QMetaType::Float)
            return QVariant(v.toDouble());
        if (id == QMetaType::QString) {
            bool good = false;
            const double d = v.toString().trimmed().toDouble(&good);
            if (good)
                return QVariant(d);
        }
        break;
    }
    case ColType::Text: {
        if (id == QMetaType::QString)
            return v;
        if (isIntegerType(id))
            return QVariant(QString::number(v.toLongLong()));
        // The shortest text that reads back as the same double: 0.1 stays 0.1 and does not become
        // a row of digits.
        if (id == QMetaType::Double || id == QMetaType::Float)
            return QVariant(QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
        if (id == QMetaType::QDate)
            return QVariant(formatDate(v.toDate()));
        // Text columns take date and time with a blank between them and without milliseconds,
        // unlike the file's form from storedForm, which has a T and keeps them.
        if (id == QMetaType::QDateTime)
            return QVariant(formatDateTime(v.toDateTime(), u' ', false));
        if (id == QMetaType::QTime)
            return QVariant(formatTime(v.toTime(), false));
        if (v.canConvert<QString>())
            return QVariant(v.toString());
        break;
    }
    case ColType::Date: {
        if (id == QMetaType::QDate)
            return v;
        if (id == QMetaType::QDateTime)
            return QVariant(v.toDateTime().date());
        // A text must parse as a date; an empty or malformed one falls through to `ok` = false and
        // is not turned into NULL.
        if (id == QMetaType::QString) {
            const QDate d = parseDate(v.toString());
            if (d.isValid())
                return QVariant(d);
        }
        break;
    }
    case ColType::DateTime: {
        if (id == QMetaType::QDateTime)
            return v;
        if (id == QMetaType::QDate)
            return QVariant(v.toDate().startOfDay());
        if (id == QMetaType::QString) {
            const QDateTime d = parseDateTime(v.toString());
            if (d.isValid())
                return QVariant(d);
        }
        break;
    }
    case ColType::Time: {
        if (id == QMetaType::QTime)
            return v;
        if (id == QMetaType::QDateTime)
            return QVariant(v.toDateTime().time());
        if (id == QMetaType::QString) {
            const QTime d = parseTime(v.toString());
            if (d.isValid())
                return QVariant(d);
        }
        break;
    }
    case ColType::Bytes: {
        if (id == QMetaType::QByteArray)
            return v;
        if (id == QMetaType::QString)
            return QVariant(v.toString().toUtf8());
        break;
    }
    }
    *ok = false;
    return QVariant();
}

// How a typed value is kept in the file: dates and times as text.
QVariant storedForm(const QVariant &typed, ColType t)
{
    // NULL gets the type its column has in the file, where dates and times are text.
    // FileReader::next also uses this branch to learn which type a stored value must have.
    if (!typed.isValid())
        return QVariant(metaTypeOf(t == ColType::Integer || t == ColType::Real || t == ColType::Bytes ? t : ColType::Text));
    switch (t) {
    case ColType::Date: return QVariant(formatDate(typed.toDate()));
    // A DateTime keeps its milliseconds and a Time loses them. Changing either alters both the
    // stored text and the checksum.
    case ColType::DateTime: return QVariant(formatDateTime(typed.toDateTime(), u'T', true));
    case ColType::Time: return QVariant(formatTime(typed.toTime(), false));
    default: return typed;
    }
}

// The checksum's canonical form: a tag and a length before every part, so
// that NULL differs from empty text and 1 from "1".
void feed(QCryptographicHash &h, char tag, const QByteArray &data)
{
    const quint32 n = quint32(data.size());
    // The length goes in as four bytes, highest first: "Sale" as Text is fed as T, 0, 0, 0, 4 and
    // then its four letters. Because of it the parts "ab", "c" and "a", "bc" give different input.
    const char head[5] = {tag, char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    h.addData(QByteArrayView(head, 5));
    h.addData(data);
}

void feedValue(QCryptographicHash &h, const QVariant &typed, ColType t)
{
    // NULL has a tag of its own and no data, whatever the column's type.
    if (!typed.isValid()) {
        feed(h, 'N', QByteArray());
        return;
    }
    switch (t) {
    case ColType::Integer: feed(h, 'I', QByteArray::number(typed.toLongLong())); break;
    // The shortest exact form makes the writer's double and the one read back give the same text,
    // so the hash does not depend on how many digits are printed.
    case ColType::Real: feed(h, 'R', QString::number(typed.toDouble(), 'g', QLocale::FloatingPointShortest).toLatin1()); break;
    case ColType::Bytes: feed(h, 'B', typed.toByteArray()); break;
    case ColType::Text: feed(h, 'T', typed.toString().toUtf8()); break;
    // Dates and times are hashed as the text the file holds. What that text leaves out, such as a
    // Time's milliseconds, therefore cannot make writer and reader disagree.
    default: feed(h, typeTag(t), storedForm(typed, t).toString().toUtf8()); break;
    }
}

// Opens the hash on both sides, before the first row. It ties the rows to the version, table,
// store and columns, so a change to any of these in the file shows up in the checksum although no
// row differs.
void feedHeader(QCryptographicHash &h, const QString &table, const QString &storeId, const QVector<Column> &cols)
{
    feed(h, 'V', QByteArray::number(FormatVersion));
    feed(h, 'T', table.toUtf8());
    feed(h, 'S', storeId.toUtf8());
    feed(h, 'C', QByteArray::number(cols.size()));
    for (const Column &c : cols) {
        feed(h, 'T', c.name.toUtf8());
        feed(h, typeTag(c.type), typeName(c.type).toUtf8());
    }
}

// The statements that make a file's three tables. A file holding anything
// else (a view, a trigger, an index, another table, another shape) was not
// written by this program and is refused before any of it is read.
const QString HeaderDdl = QStringLiteral("CREATE TABLE header (formatVersion INTEGER NOT NULL, tableName TEXT NOT NULL, "
                                         "storeId TEXT NOT NULL, rowCount INTEGER NOT NULL, checksum TEXT NOT NULL)");
// checkSchema compares this text with what SQLite stored, letter by letter, so even another blank
// makes existing files be refused. An INTEGER PRIMARY KEY is the row id itself and adds no index
// to the schema, which must hold nothing but three tables.
const QString ColumnsDdl = QStringLiteral("CREATE TABLE columns (pos INTEGER NOT NULL PRIMARY KEY, name TEXT NOT NULL, "
                                          "type TEXT NOT NULL)");

// The rows table names its columns by position; the real names are data in the columns table. No
// name from a file ever becomes part of a statement that reads it.
QStringList rowColumns(int n)
{
    QStringList cols;
    cols.reserve(n);
    for (int j = 0; j < n; ++j)
        cols << QStringLiteral("c%1").arg(j);
    return cols;
}

// The columns have no declared type, so SQLite keeps each value in the class it was bound with and
// converts nothing; FileReader::next relies on that when it compares types. Two columns give
// "CREATE TABLE rows (c0,c1)".
QString rowsDdl(int n)
{
    return QStringLiteral("CREATE TABLE rows (%1)").arg(rowColumns(n).join(QLatin1Char(',')));
}

// A database connection to one exchange file, removed again at the end.
class FileDb {
public:
    FileDb(const QString &path, bool readOnly)
    {
        static std::atomic<quint64> counter{0};
        // Qt finds connections by name and replaces one added under a name in use. The counter
        // gives each FileDb its own, so several files can be open in one process.
        m_name = QStringLiteral("exchange-file-%1-%2").arg(::getpid()).arg(counter.fetch_add(1));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    ~FileDb()
    {
        {
            // The inner block ends this copy of the handle before removeDatabase, which must not
            // run while a copy is alive. The false keeps the lookup from opening the connection.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    FileDb(const FileDb &) = delete;
    FileDb &operator=(const FileDb &) = delete;
    // Hands out a copy of the handle. Callers must let go of it, and of every query made on it,
    // before the FileDb ends.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // Bounds what a read of the open file may take, before its schema is
    // looked at: no row (and no schema text) beyond the limits below, so a
    // huge value is refused unread. False when the engine's handle is not
    // there to bound.
    bool bound()
    {
        sqlite3 *handle = sqliteHandle(db());
        if (!handle)
            return false;
        // SQLite applies this limit to a single text or blob and to a whole row, and answers a
        // larger one with SQLITE_TOOBIG, which readFailed turns into a message of its own.
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, FileReader::MaxRowBytes);
        sqlite3_limit(handle, SQLITE_LIMIT_SQL_LENGTH, 64 * 1024);
        sqlite3_limit(handle, SQLITE_LIMIT_COLUMN, FileReader::MaxColumns + 1);
        return true;
    }

private:
    QString m_name;
};

[[noreturn]] void fileFailed(const QString &path, const QString &what, const QSqlError &e = QSqlError())
{
    // The database's message goes into the text in brackets and also into the error's list;
    // without one the list stays empty and the text ends after `what`.
    QStringList errors;
    if (e.isValid() && !e.text().trimmed().isEmpty())
        errors << e.text().trimmed();
    QString text = QStringLiteral("交换文件%1：%2").arg(QDir::toNativeSeparators(path), what);
    if (!errors.isEmpty())
        text += QStringLiteral("（%1）").arg(errors.join(QStringLiteral("；")));
    throw FileError(text, -2147217900, errors);
}

void execOrFail(QSqlQuery &q, const QString &path, const QString &what)
{
    if (!q.exec())
        fileFailed(path, what, q.lastError());
}

void syncPath(const QString &path, bool directory)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) {
        if (directory)
            return;   // a folder that cannot be opened to sync is no reason to fail
        fileFailed(path, QStringLiteral("不能打开以写入磁盘"));
    }
    const int rc = ::fsync(fd);
    ::close(fd);
    // A file that cannot be flushed is an error, because WriteExchangeFile is about to rename it
    // over the old one. For a folder the failure is passed over, as above.
    if (rc != 0 && !directory)
        fileFailed(path, QStringLiteral("不能写入磁盘"));
}

// Temporary files of `path` that writers which ended before renaming them
// (killed, a full disk) left behind. Files of a process still running stay.
void removeStaleTemporaries(const QString &path)
{
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QStringLiteral(".tmp");
    const QDir dir = info.absoluteDir();
    const QStringList names = dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        // For "Sale.tmp4711-3" the rest is "4711-3" and the process id 4711. Names without a dash
        // or without a positive number in front of it do not have the writer's form and are left
        // alone.
        const QString rest = name.mid(prefix.size());
        const qsizetype dash = rest.indexOf(QLatin1Char('-'));
        bool ok = false;
        const qlonglong pid = rest.left(dash).toLongLong(&ok);
        if (!ok || dash < 0 || pid <= 0)
            continue;
        // Signal 0 is not delivered; it only asks whether the process exists. ESRCH alone proves
        // it gone: for a running process of another user the error is EPERM, and its file stays.
        if (pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(dir.filePath(name));
    }
}

QString makeFolder(const QString &name)
{
    const QString path = QDir(programFolder()).filePath(name);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (QFileInfo(path).isDir()) {
        // The files there hold other stores' data: a folder left open to others is closed.
        QFile::setPermissions(path, ownerOnly);
        return path;
    }
    QDir().mkpath(programFolder());
    // When mkdir fails but the folder is there, another process made it between the test above and
    // this call, which is as good as having made it.
    if (!QDir().mkdir(path, ownerOnly) && !QFileInfo(path).isDir())
        throw FileError(QStringLiteral("不能建立文件夹：%1").arg(QDir::toNativeSeparators(path)));
    return path;
}

// Table names are put into statements as they are, since a name cannot be a bound value. The
// functions that take one call this before they build any SQL.
void checkTable(const QString &table)
{
    if (!isTableName(table))
        throw FileError(QStringLiteral("数据表名称无效：%1").arg(table));
}

// Rows of one statement: the full batch, else the largest power of two that
// fits, so that a connection prepares a handful of statement sizes per table
// whatever the row counts are.
int chunkRows(int remaining, int batch)
{
    if (remaining >= batch)
        return batch;
    // With a batch of 100, 250 rows go as 100, 100, 32, 16 and 2. A remainder costs a few more
    // statements, but the number of distinct texts stays small. `remaining` must be at least 1.
    int n = 1;
    while (n * 2 <= remaining)
        n *= 2;
    return n;
}

int batchRows(int columns, Engine engine)
{
    const int rows = engine == Engine::Sqlite ? MaxRowsPerEmbeddedStatement : MaxRowsPerStatement;
    // A table of 80 columns gets min(500, 30000 / 80) = 375 rows per statement on the server
    // engine and 100 on the embedded one. The outer max keeps one row per statement however wide
    // the table is.
    return std::max(1, std::min(rows, MaxValuesPerStatement / std::max(1, columns)));
}

// Names are compared without regard to case because the engines may report a column in another
// spelling than the caller's. Gives -1 when there is no match.
int findColumn(const QVector<Column> &cols, const QString &name)
{
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

ColType typeFromDeclared(const QString &declared)
{
    // The order of the tests matters because the names contain each other: DATETIME holds both
    // DATE and TIME, and "timestamp without time zone" holds TIME. Testing TIME first would make
    // all of these Time columns.
    const QString d = declared.toUpper();
    if (d.contains(QLatin1String("TIMESTAMP")) || d.contains(QLatin1String("DATETIME")))
        return ColType::DateTime;
    if (d.contains(QLatin1String("DATE")))
        return ColType::Date;
    if (d.contains(QLatin1String("TIME")))
        return ColType::Time;
    if (d.contains(QLatin1String("INT")))
        return ColType::Integer;
    for (const char *r : {"REAL", "FLOA", "DOUB", "NUMERIC", "DECIMAL"}) {
        if (d.contains(QLatin1String(r)))
            return ColType::Real;
    }
    if (d.contains(QLatin1String("BLOB")) || d.contains(QLatin1String("BYTEA")))
        return ColType::Bytes;
    // A type that no test knows is handled as text, which toTyped can make from any ordinary
    // value.
    return ColType::Text;
}

// Deletes the rows of `table` whose `column` (as the statement names it) is
// one of `values`, a batch of values per statement.
void deleteWhereIn(Connection &c, const QString &table, const QString &column, const QVariantList &values)
{
    // Keeps one statement text per size, as RowInserter does: 450 values go as 256, 128, 64 and 2.
    // An empty list runs nothing. The caller provides the transaction, since one call may take
    // several statements.
    QHash<int, QString> statements;
    const int batch = MaxRowsPerStatement;
    int done = 0;
    while (done < values.size()) {
        const int take = chunkRows(int(values.size()) - done, batch);
        QString &sql = statements[take];
        if (sql.isEmpty()) {
            QStringList marks;
            marks.reserve(take);
            for (int i = 0; i < take; ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)").arg(table, column, marks.join(QLatin1Char(',')));
        }
        c.exec(sql, values.mid(done, take));
        done += take;
    }
}

// Decides when a franchise store's own drug data is protected. Other kinds of replay treat such a
// store like any other, and clearRule and replayStream must both ask here so that clear and insert
// agree.
bool franchiseRules(ReplayKind kind, short storeType)
{
    return storeType == FranchiseStore && (kind == ReplayKind::Download || kind == ReplayKind::Transfer);
}

bool sameName(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The file's column of `name`, as a FileError when it has none.
int fileColumn(const FileReader &f, const QString &name)
{
    const int i = f.columnIndex(name);
    if (i < 0)
        fileFailed(f.path(), QStringLiteral("没有列%1").arg(name));
    return i;
}

// Calls the progress callback with an empty label and a hidden bar on the way out.
class ProgressEnd {
public:
    // Holds a reference only, so the callback must outlive this object. Declared before the reader
    // and the replay, it resets the display after them, also when they throw.
    explicit ProgressEnd(const Progress &p) : m_p(p) {}
    ~ProgressEnd()
    {
        if (!m_p)
            return;
        // An exception leaving a destructor while another is on its way would end the program, so
        // whatever the callback throws is dropped.
        try {
            m_p(QString(), 0, 0);
        } catch (...) {
        }
    }
    ProgressEnd(const ProgressEnd &) = delete;
    ProgressEnd &operator=(const ProgressEnd &) = delete;

private:
    const Progress &m_p;
};

int insertRowsImpl(Connection &c, const QString &table, const QStringList &columns,
                   const QVector<QVector<QVariant>> &rows, const QString &label, const Progress &progress)
{
    // Made before the empty case is handled, so an unknown table or column is reported even when
    // there are no rows.
    RowInserter ins(c, table, columns);
    const int total = int(rows.size());
    if (total == 0)
        return 0;
    Transaction t(c);
    if (progress)
        progress(label, 0, total);
    // `step` runs after each statement, not after each row: 250 rows on the embedded engine report
    // 100, 200, 232, 248 and 250.
    ins.insert(rows, 1, [&](int done) {
        if (progress)
            progress(label, done, total);
    });
    t.commit();
    return total;
}
}

// Holds what stays the same between batches: the checked target columns, the two parts of the
// statement and the finished text per size. It keeps a reference to the connection, which must
// outlive it.
struct RowInserter::Impl {
    Impl(Connection &c, const QString &table, const QStringList &columns) : m_c(c), m_table(table)
    {
        checkTable(table);
        const QVector<Column> target = tableColumns(c, table);
        if (target.isEmpty())
            throw FileError(QStringLiteral("数据表%1不存在").arg(table));
        if (columns.isEmpty())
            throw FileError(QStringLiteral("写入数据表%1时没有给出列").arg(table));
        QSet<int> used;
        m_into.reserve(columns.size());
        for (const QString &name : columns) {
            // Found by name, so the caller's column order need not be the table's. From here on
            // the table's own spelling and type are used.
            const int i = findColumn(target, name);
            if (i < 0)
                throw FileError(QStringLiteral("数据表%1没有列%2").arg(table, name.left(40)));
            // Compares positions, not names, so "id" and "ID" count as the same column given
            // twice.
            if (used.contains(i))
                throw FileError(QStringLiteral("列%2在数据表%1的写入中重复").arg(table, name.left(40)));
            used.insert(i);
            m_into << target[i];
        }
        QStringList names;
        QStringList marks;
        for (const Column &col : std::as_const(m_into)) {
            names << Dialect::quoteIdent(col.name);
            marks << QStringLiteral("?");
        }
        // The column names are quoted as the table spells them; the table name goes in bare after
        // checkTable.
        m_head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, names.join(QLatin1Char(',')));
        m_one = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        m_batch = batchRows(int(m_into.size()), c.engine());
        m_embedded = c.engine() == Engine::Sqlite;
    }

    int columnCount() const { return int(m_into.size()); }

    // Inserts `rows`; `first` numbers the first of them in messages; `step`
    // is told the rows done after each statement.
    void insert(const QVector<QVector<QVariant>> &rows, qlonglong first = 1, const std::function<void(int)> &step = {})
    {
        // Checks the width of every row before the first statement, since a short row would shift
        // all the bound values behind it.
        const int n = columnCount();
        for (int r = 0; r < rows.size(); ++r) {
            if (rows[r].size() != n)
                throw FileError(QStringLiteral("写入数据表%1的第%2行有%3个值，应为%4个")
                                    .arg(m_table)
                                    .arg(first + r)
                                    .arg(rows[r].size())
                                    .arg(n));
        }
        const int total = int(rows.size());
        int done = 0;
        while (done < total) {
            // A text is built once per size and kept for later calls: for two columns and two rows
            // it ends in "(?,?),(?,?)".
            const int take = chunkRows(total - done, m_batch);
            QString &sql = m_statements[take];
            if (sql.isEmpty()) {
                sql.reserve(m_head.size() + take * (m_one.size() + 1));
                sql = m_head;
                for (int i = 0; i < take; ++i) {
                    if (i > 0)
                        sql += QLatin1Char(',');
                    sql += m_one;
                }
            }
            QVariantList args;
            args.reserve(take * n);
            for (int r = done; r < done + take; ++r) {
                const QVector<QVariant> &row = rows[r];
                for (int j = 0; j < n; ++j) {
                    bool ok = false;
                    // Converted to the table's type, not the file's, so a Text column of a file
                    // can fill an Integer column if each value is a number. A value that fails
                    // stops the batch after earlier statements have run, so callers that need all
                    // or nothing must hold a transaction.
                    const QVariant v = toTyped(row[j], m_into[j].type, &ok);
                    if (!ok)
                        throw FileError(QStringLiteral("数据表%1第%2行列%3的值“%4”不是%5类型")
                                            .arg(m_table)
                                            .arg(first + r)
                                            .arg(m_into[j].name, row[j].toString().left(40), typeName(m_into[j].type)));
                    // A NULL is bound with its column's type, as an invalid QVariant would tell
                    // the driver nothing about it.
                    if (!v.isValid())
                        args << QVariant(metaTypeOf(m_into[j].type));
                    else if (m_embedded && m_into[j].type == ColType::Time)
                        args << QVariant(formatTime(v.toTime(), false));   // as the embedded store keeps times
                    else
                        args << v;
                }
            }
            m_c.exec(sql, args);
            done += take;
            if (step)
                step(done);
        }
    }

    Connection &m_c;
    QString m_table;
    QVector<Column> m_into;
    QString m_head;
    QString m_one;
    QHash<int, QString> m_statements;
    int m_batch = 1;
    bool m_embedded = false;
};

RowInserter::RowInserter(Connection &c, const QString &table, const QStringList &columns)
    : d(std::make_unique<Impl>(c, table, columns))
{
}

RowInserter::~RowInserter() = default;

int RowInserter::columnCount() const
{
    return d->columnCount();
}

void RowInserter::insert(const QVector<QVector<QVariant>> &rows, qlonglong first, const std::function<void(int)> &step)
{
    d->insert(rows, first, step);
}

QStringList File::columnNames() const
{
    QStringList l;
    l.reserve(columns.size());
    for (const Column &c : columns)
        l << c.name;
    return l;
}

int File::columnIndex(const QString &name) const
{
    return findColumn(columns, name);
}

QString sendFolder()
{
    return makeFolder(QStringLiteral("Send"));
}

QString acceptFolder()
{
    return makeFolder(QStringLiteral("accept"));
}

bool isTableName(const QString &name)
{
    // The name serves both as SQL and as a file name, so blanks, dots, slashes and a leading digit
    // are refused.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

QString filePath(const QString &folder, const QString &table)
{
    // Since the name is checked, the result lies directly in `folder`; a name with a path in it is
    // refused.
    if (!isTableName(table))
        throw FileError(QStringLiteral("交换文件名不是数据表名：%1").arg(table));
    return QDir(folder).filePath(table);
}

void WriteExchangeFile(const RowSet &rows, const QString &path, const QString &storeId, const QVector<ColType> &types)
{
    // The file's name is the table's name. It is written into the header and the checksum, and
    // FileReader compares it again, so a file renamed to another table is noticed.
    const QString table = QFileInfo(path).fileName();
    if (!isTableName(table))
        fileFailed(path, QStringLiteral("文件名不是数据表名"));
    const int n = int(rows.columns().size());
    if (n == 0)
        fileFailed(path, QStringLiteral("要写入的数据没有列"));
    // An empty list means that types are taken from the values. A list of another length would
    // pair types with the wrong columns.
    if (!types.isEmpty() && types.size() != n)
        fileFailed(path, QStringLiteral("列类型的个数与列数不同"));

    // Checked before a file is made, because the loops below index each row by column number.
    for (int r = 0; r < rows.count(); ++r) {
        if (rows.row(r).size() != n)
            fileFailed(path, QStringLiteral("第%1行的值个数与列数不同").arg(r + 1));
    }

    QVector<Column> cols(n);
    for (int j = 0; j < n; ++j) {
        cols[j].name = rows.columns().at(j);
        if (!types.isEmpty()) {
            cols[j].type = types[j];
            continue;
        }
        // The first value that is not NULL decides, and a column of NULLs alone stays Text. Later
        // values must fit that type: after a first 1 a 1.5 fails as not an Integer, so callers
        // with mixed values should pass the types.
        cols[j].type = ColType::Text;
        for (int r = 0; r < rows.count(); ++r) {
            const QVariant &v = rows.row(r).at(j);
            if (!isNullValue(v)) {
                cols[j].type = typeOfValue(v);
                break;
            }
        }
    }

    removeStaleTemporaries(path);
    static std::atomic<quint64> counter{0};
    // Process id and counter keep two writers of the same table apart. The name starts with the
    // target's so that the rename stays in one folder, and removeStaleTemporaries takes this
    // pattern apart again.
    const QString tmp = QStringLiteral("%1.tmp%2-%3").arg(path).arg(::getpid()).arg(counter.fetch_add(1));
    // The cleanup above skips this process's own id, so a file left by an earlier process that had
    // the same id goes here. NewOnly below would fail on it.
    QFile::remove(tmp);
    {
        // Made empty and private first: SQLite takes an empty file as a new database.
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            fileFailed(tmp, QStringLiteral("不能建立：%1").arg(f.errorString()));
        f.close();
    }
    try {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Fed first, in the order in which FileReader feeds it: header, then the rows, value by
        // value.
        feedHeader(hash, table, storeId, cols);
        {
            FileDb fdb(tmp, false);
            QSqlDatabase db = fdb.db();
            if (!db.open())
                fileFailed(tmp, QStringLiteral("不能打开"), db.lastError());
            {
                QSqlQuery q(db);
                // Nobody reads the file before it is renamed, and it is synced
                // as a whole before that: no journal on disk, no sync per page.
                if (!q.exec(QStringLiteral("PRAGMA journal_mode=MEMORY")) || !q.exec(QStringLiteral("PRAGMA synchronous=OFF")))
                    fileFailed(tmp, QStringLiteral("不能设置"), q.lastError());
                if (!q.exec(QStringLiteral("BEGIN")))
                    fileFailed(tmp, QStringLiteral("不能开始写入"), q.lastError());
                QStringList marks;
                for (int j = 0; j < n; ++j)
                    marks << QStringLiteral("?");
                // The text of these statements is the file's signature for checkSchema, so the
                // tables must be made by exactly these.
                for (const QString &ddl : {HeaderDdl, ColumnsDdl, rowsDdl(n)}) {
                    if (!q.exec(ddl))
                        fileFailed(tmp, QStringLiteral("不能建立表"), q.lastError());
                }
                QSqlQuery ins(db);
                if (!ins.prepare(QStringLiteral("INSERT INTO columns (pos, name, type) VALUES (?, ?, ?)")))
                    fileFailed(tmp, QStringLiteral("不能写入列"), ins.lastError());
                for (int j = 0; j < n; ++j) {
                    ins.bindValue(0, j);
                    ins.bindValue(1, cols[j].name);
                    ins.bindValue(2, typeName(cols[j].type));
                    execOrFail(ins, tmp, QStringLiteral("不能写入列"));
                }
                QSqlQuery row(db);
                if (!row.prepare(QStringLiteral("INSERT INTO rows VALUES (%1)").arg(marks.join(QLatin1Char(',')))))
                    fileFailed(tmp, QStringLiteral("不能写入行"), row.lastError());
                for (int r = 0; r < rows.count(); ++r) {
                    const QVector<QVariant> &values = rows.row(r);
                    for (int j = 0; j < n; ++j) {
                        bool ok = false;
                        const QVariant typed = toTyped(values[j], cols[j].type, &ok);
                        if (!ok)
                            fileFailed(path, QStringLiteral("第%1行列%2的值“%3”不是%4类型")
                                                 .arg(r + 1)
                                                 .arg(cols[j].name, values[j].toString().left(40),
                                                      typeName(cols[j].type)));
                        // Hashed in typed form and stored in the file's form. The reader converts
                        // back to the typed form before it hashes, so both sides feed the same
                        // bytes.
                        feedValue(hash, typed, cols[j].type);
                        row.bindValue(j, storedForm(typed, cols[j].type));
                    }
                    execOrFail(row, tmp, QStringLiteral("不能写入行"));
                }
                // The header goes in last because the checksum is complete only after the last
                // row.
                QSqlQuery h(db);
                if (!h.prepare(QStringLiteral("INSERT INTO header (formatVersion, tableName, storeId, rowCount, checksum) "
                                              "VALUES (?, ?, ?, ?, ?)")))
                    fileFailed(tmp, QStringLiteral("不能写入文件头"), h.lastError());
                h.bindValue(0, FormatVersion);
                h.bindValue(1, table);
                // A null QString would be bound as NULL, which the NOT NULL of storeId refuses.
                h.bindValue(2, storeId.isNull() ? QString(QLatin1String("")) : storeId);
                h.bindValue(3, qlonglong(rows.count()));
                h.bindValue(4, QString::fromLatin1(hash.result().toHex()));
                execOrFail(h, tmp, QStringLiteral("不能写入文件头"));
                if (!q.exec(QStringLiteral("COMMIT")))
                    fileFailed(tmp, QStringLiteral("不能完成写入"), q.lastError());
            }
        }
        // The block above has ended every query and closed the connection, so the file is
        // complete. It is flushed before the rename; otherwise a crash could leave the final name
        // pointing at unwritten data.
        syncPath(tmp, false);
        // rename(2) puts the new file in the old one's place in one step.
        if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0)
            fileFailed(path, QStringLiteral("不能替换：%1").arg(QString::fromLocal8Bit(strerror(errno))));
        // Flushes the folder entry, so that the rename itself outlasts a crash.
        syncPath(QFileInfo(path).absolutePath(), true);
    } catch (...) {
        // Until the rename the old file under the final name is untouched, so a failed write costs
        // nothing but the temporary file. Once the rename has succeeded there is nothing left
        // under this name.
        QFile::remove(tmp);
        throw;
    }
}

struct FileReader::Impl {
    QString path;
    File info;   // header and columns, no rows
    // The header's row count, which is merely a claim until next() has counted the rows to the
    // end.
    qlonglong declared = 0;
    QString checksum;
    std::unique_ptr<FileDb> fdb;
    std::unique_ptr<QSqlQuery> rows;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    qlonglong read = 0;
    // Set when the last row has been passed; further calls of next() then return false without
    // touching the ended statement.
    bool ended = false;
    ~Impl()
    {
        // The statement goes before its connection.
        rows.reset();
        fdb.reset();
    }
};

namespace {
[[noreturn]] void refuseShape(const QString &path, const QString &why)
{
    throw FileError(QStringLiteral("交换文件%1格式不对：%2").arg(QDir::toNativeSeparators(path), why));
}

// A failed read: a row over the limit is named as such, anything else is damage.
[[noreturn]] void readFailed(const QString &path, qlonglong row, const QSqlError &e)
{
    // The error code is compared as text because Qt gives it as a string; the message is searched
    // as well in case the code is reported differently.
    if (e.nativeErrorCode() == QString::number(SQLITE_TOOBIG) || e.databaseText().contains(QLatin1String("too big")))
        fileFailed(path, QStringLiteral("第%1行超过%2字节，不能读取").arg(row).arg(FileReader::MaxRowBytes));
    fileFailed(path, QStringLiteral("不能读取数据行"), e);
}

// The file holds exactly the writer's three tables, as the writer made them.
void checkSchema(const QString &path, QSqlDatabase &db, int columnCount)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master")))
        refuseShape(path, QStringLiteral("不是交换文件（%1）").arg(q.lastError().text().trimmed()));
    // `columnCount` is -1 on the first pass, when the columns table has not been read and the text
    // of the rows table cannot be known yet. The second pass compares that one too.
    QHash<QString, QString> want{{QStringLiteral("header"), HeaderDdl}, {QStringLiteral("columns"), ColumnsDdl}};
    if (columnCount >= 0)
        want.insert(QStringLiteral("rows"), rowsDdl(columnCount));
    int tables = 0;
    while (q.next()) {
        const QString type = q.value(0).toString();
        const QString name = q.value(1).toString();
        if (type != QLatin1String("table"))
            refuseShape(path, QStringLiteral("含有视图、触发器、索引或其他对象（%1）").arg(name.left(40)));
        if (name == QLatin1String("rows") && columnCount < 0) {
            ++tables;
            continue;
        }
        // The stored CREATE text must be equal, not just similar, so an extra column, a default or
        // a constraint is refused.
        if (!want.contains(name) || q.value(2).toString() != want.value(name))
            refuseShape(path, QStringLiteral("数据表%1不是交换文件的数据表").arg(name.left(40)));
        ++tables;
    }
    if (q.lastError().isValid())
        refuseShape(path, QStringLiteral("不是交换文件（%1）").arg(q.lastError().text().trimmed()));
    // Table names are unique and unknown ones have been refused above, so a count of three means
    // that all three are there.
    if (tables != 3)
        refuseShape(path, QStringLiteral("缺少数据表"));
}
}

// Opens and checks everything but the rows: limits first, then the schema, the header, the columns
// and the schema once more. With an empty `table` the file's name must match the header's table;
// otherwise the given name must, and the file may be called anything. Throws FileError when a
// check fails.
FileReader::FileReader(const QString &path, const QString &table) : d(std::make_unique<Impl>())
{
    d->path = path;
    const QFileInfo fi(path);
    if (!fi.exists())
        fileFailed(path, QStringLiteral("不存在"));
    if (!fi.isFile())
        fileFailed(path, QStringLiteral("不是文件"));
    d->fdb = std::make_unique<FileDb>(path, true);
    QSqlDatabase db = d->fdb->db();
    if (!db.open())
        fileFailed(path, QStringLiteral("不能打开"), db.lastError());
    // The limits must be set before the first read; without the handle for them the file is
    // refused and not read unbounded.
    if (!d->fdb->bound())
        fileFailed(path, QStringLiteral("不能限制读取的大小"));
    {
        QSqlQuery q(db);
        // A small page cache and no mapping of the file: reading keeps its memory small.
        for (const char *pragma : {"PRAGMA mmap_size = 0", "PRAGMA cache_size = -2048", "PRAGMA cell_size_check = ON"}) {
            if (!q.exec(QLatin1String(pragma)))
                refuseShape(path, QStringLiteral("不是交换文件（%1）").arg(q.lastError().text().trimmed()));
        }
    }
    // Nothing is read from a table before the file is known to hold the writer's tables only.
    checkSchema(path, db, -1);
    File &f = d->info;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT formatVersion, tableName, storeId, rowCount, checksum FROM header")))
            fileFailed(path, QStringLiteral("不是交换文件"), q.lastError());
        if (!q.next())
            fileFailed(path, QStringLiteral("没有文件头"));
        f.formatVersion = q.value(0).toInt();
        f.table = q.value(1).toString();
        f.storeId = q.value(2).toString();
        d->declared = q.value(3).toLongLong();
        d->checksum = q.value(4).toString();
        // Exactly one header row is allowed, since with two it would be open which count and
        // checksum hold.
        if (q.next())
            fileFailed(path, QStringLiteral("文件头重复"));
    }
    if (f.formatVersion != FormatVersion)
        fileFailed(path, QStringLiteral("格式版本%1不能读取（本程序读取版本%2）").arg(f.formatVersion).arg(FormatVersion));
    if (table.isEmpty() && f.table.compare(fi.fileName(), Qt::CaseInsensitive) != 0)
        fileFailed(path, QStringLiteral("属于数据表%1，与文件名不同").arg(f.table.left(40)));
    if (!table.isEmpty() && f.table.compare(table, Qt::CaseInsensitive) != 0)
        fileFailed(path, QStringLiteral("属于数据表%1，不是数据表%2的数据").arg(f.table.left(40), table));
    if (d->declared < 0)
        fileFailed(path, QStringLiteral("文件头的行数不对"));
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // pos is the table's row id: in order without sorting.
        if (!q.exec(QStringLiteral("SELECT pos, name, type FROM columns ORDER BY pos")))
            fileFailed(path, QStringLiteral("没有列的说明"), q.lastError());
        while (q.next()) {
            // Tested before the column is added, so a columns table of any length costs no more
            // than MaxColumns entries.
            if (f.columns.size() >= MaxColumns)
                refuseShape(path, QStringLiteral("列多于%1个").arg(MaxColumns));
            Column c;
            c.name = q.value(1).toString();
            // Positions must run 0, 1, 2 and so on without a gap, because position j stands for
            // the column cj of the rows table.
            if (q.value(0).toLongLong() != f.columns.size() || !typeFromName(q.value(2).toString(), &c.type))
                fileFailed(path, QStringLiteral("列的说明已损坏"));
            f.columns << c;
        }
        if (q.lastError().isValid())
            fileFailed(path, QStringLiteral("列的说明已损坏"), q.lastError());
    }
    const int n = int(f.columns.size());
    if (n == 0)
        fileFailed(path, QStringLiteral("没有列"));
    // Now that the number of columns is known, the rows table has to be exactly c0 to c(n-1).
    checkSchema(path, db, n);
    // Starts the hash with what was read from the file, not with what the caller expects, so an
    // altered name or type fails at the end.
    feedHeader(d->hash, f.table, f.storeId, f.columns);
    d->rows = std::make_unique<QSqlQuery>(db);
    d->rows->setForwardOnly(true);
    // A plain table read as it is stored: nothing to sort, nothing spilled to disk.
    // (The engine steps to the first row here already.)
    if (!d->rows->exec(QStringLiteral("SELECT %1 FROM rows").arg(rowColumns(n).join(QStringLiteral(", ")))))
        readFailed(path, 1, d->rows->lastError());
}

FileReader::~FileReader() = default;

const QString &FileReader::path() const
{
    return d->path;
}

int FileReader::formatVersion() const
{
    return d->info.formatVersion;
}

const QString &FileReader::table() const
{
    return d->info.table;
}

const QString &FileReader::storeId() const
{
    return d->info.storeId;
}

const QVector<Column> &FileReader::columns() const
{
    return d->info.columns;
}

QStringList FileReader::columnNames() const
{
    return d->info.columnNames();
}

int FileReader::columnIndex(const QString &name) const
{
    return d->info.columnIndex(name);
}

qlonglong FileReader::declaredRows() const
{
    return d->declared;
}

// Fills `rows` with the next batch and returns false when there is none. Callers have to go on
// until false: with 200 rows taken 100 at a time, the third call is the one that meets the end and
// checks count and checksum. Batches given out before that are not yet proved sound.
bool FileReader::next(QVector<QVector<QVariant>> &rows, int maxRows)
{
    rows.clear();
    if (d->ended)
        return false;
    const QVector<Column> &cols = d->info.columns;
    const int n = int(cols.size());
    QSqlQuery &q = *d->rows;
    qint64 bytes = 0;
    // The size is tested before each row, so a batch may exceed MaxBatchBytes by its last row, and
    // one large row still gets through. A `maxRows` below 1 counts as 1.
    while (rows.size() < std::max(1, maxRows) && bytes < MaxBatchBytes) {
        if (!q.next()) {
            if (q.lastError().isValid())
                readFailed(d->path, d->read + 1, q.lastError());
            d->ended = true;
            d->rows.reset();
            // The checks run when the end is met, before the last rows are returned, so a damaged
            // file throws and the final batch is not handed out.
            if (d->read != d->declared)
                fileFailed(d->path, QStringLiteral("行数%1与文件头的%2不同，文件已损坏").arg(d->read).arg(d->declared));
            if (QString::fromLatin1(d->hash.result().toHex()) != d->checksum)
                fileFailed(d->path, QStringLiteral("校验和不符，文件已损坏"));
            break;
        }
        // Stops at the first row too many, so a file with far more rows than it declares is not
        // read through.
        if (d->read >= d->declared)
            fileFailed(d->path, QStringLiteral("行数多于文件头的%1，文件已损坏").arg(d->declared));
        ++d->read;
        QVector<QVariant> row(n);
        for (int j = 0; j < n; ++j) {
            const QVariant raw = q.value(j);
            // The value must have been stored in the class the writer uses for this type: a Date
            // as text, an Integer as a 64-bit number. Without this test toTyped would accept the
            // text "5" in an Integer column.
            bool ok = isNullValue(raw) || raw.typeId() == storedForm(QVariant(), cols[j].type).typeId();
            if (ok)
                row[j] = toTyped(raw, cols[j].type, &ok);
            if (!ok)
                fileFailed(d->path, QStringLiteral("第%1行列%2的值已损坏").arg(d->read).arg(cols[j].name.left(40)));
            // Takes the converted value, as the writer does, in the same row and column order.
            feedValue(d->hash, row[j], cols[j].type);
            // An estimate of the memory taken: two bytes per character plus 16 per value. A text
            // of 10 characters and an integer count 20 + 16 + 16 = 52.
            if (raw.typeId() == QMetaType::QString)
                bytes += 2 * raw.toString().size();
            else if (raw.typeId() == QMetaType::QByteArray)
                bytes += raw.toByteArray().size();
            bytes += 16;
        }
        rows.push_back(std::move(row));
    }
    // The batch that meets the end may still hold rows and returns true; false comes with the next
    // call.
    return !rows.isEmpty();
}

// Holds the whole file in memory, unlike the replays, which work batch by batch. Since it returns
// only after next() gave false, the rows have passed the checksum.
File ReadExchangeFile(const QString &path)
{
    FileReader r(path);
    File f;
    f.formatVersion = r.formatVersion();
    f.table = r.table();
    f.storeId = r.storeId();
    f.columns = r.columns();
    QVector<QVector<QVariant>> batch;
    while (r.next(batch))
        f.rows += batch;
    return f;
}

// Gives the columns in table order, with declared types mapped to ColType. A table that does not
// exist gives an empty list and no error, which callers such as RowInserter test for.
QVector<Column> tableColumns(Connection &c, const QString &table)
{
    checkTable(table);
    QVector<Column> cols;
    if (c.engine() == Engine::Sqlite) {
        const RowSet rs = c.query(QStringLiteral("PRAGMA table_info(%1)").arg(Dialect::quoteIdent(table)));
        const int nameCol = rs.columnIndex(QStringLiteral("name"));
        const int typeCol = rs.columnIndex(QStringLiteral("type"));
        for (int r = 0; r < rs.count(); ++r)
            cols << Column{rs.value(r, nameCol).toString(), typeFromDeclared(rs.value(r, typeCol).toString())};
    } else {
        // Compares in lower case because this engine folds unquoted names, and looks in the
        // current schema only, so a table of the same name elsewhere adds no columns.
        const RowSet rs = c.query(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                                                 "WHERE table_schema = current_schema() AND lower(table_name) = lower(?) "
                                                 "ORDER BY ordinal_position"),
                                  {table});
        for (int r = 0; r < rs.count(); ++r)
            cols << Column{rs.value(r, 0).toString(), typeFromDeclared(rs.value(r, 1).toString())};
    }
    return cols;
}

// One unknown column empties the whole result. Given to WriteExchangeFile, an empty list means
// that types are taken from the values, so a caller that needs the table's types must check for
// it.
QVector<ColType> columnTypes(Connection &c, const QString &table, const QStringList &columns)
{
    const QVector<Column> cols = tableColumns(c, table);
    QVector<ColType> types;
    for (const QString &name : columns) {
        const auto it = std::find_if(cols.begin(), cols.end(), [&](const Column &col) {
            return col.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it == cols.end())
            return {};
        types << it->type;
    }
    return types;
}

int insertRows(Connection &c, const QString &table, const QStringList &columns, const QVector<QVector<QVariant>> &rows)
{
    return insertRowsImpl(c, table, columns, rows, QString(), Progress());
}

namespace {
// How a replace clears what its file replaces.
enum class ClearMode {
    None,        // nothing (a plain replay, or a franchise store's own drugs and prices)
    Whole,       // the whole table, once the file shows a row
    WholeDrugs,  // a franchise store's drugs: those the file no longer holds go, the others are replaced
    Keys,        // the rows whose key is one of the file's
    Tasks        // the tasks of the file's stores from the first row's start on
};

// What a replace of one table clears, from its key field.
struct ClearRule {
    ClearMode mode = ClearMode::None;
    Column key;
    // The key's position in the file's rows, while `key` describes the table's column; the two may
    // differ in place and type.
    int fileKey = -1;
    Column store;        // FdRwMang: the table's store column
    int fileStore = -1;  // and the file's; -1 when either has none
};

// Turns a table, its key field and the store type into the way to clear, without deleting
// anything. Both the table and the file must have the key column, or it throws.
ClearRule clearRule(Connection &c, const FileReader &f, const QString &table, const QString &keyField,
                    ReplayKind kind, short storeType)
{
    ClearRule r;
    if (keyField.trimmed().isEmpty()) {
        // Without a key the whole table goes. A franchise store's drugs are the exception:
        // replayStream must still find the old rows to take over their cost prices.
        r.mode = franchiseRules(kind, storeType) && sameName(table, "MediInfo") ? ClearMode::WholeDrugs : ClearMode::Whole;
        return r;
    }
    const QVector<Column> target = tableColumns(c, table);
    if (target.isEmpty())
        throw FileError(QStringLiteral("数据表%1不存在").arg(table));
    const int keyCol = findColumn(target, keyField.trimmed());
    if (keyCol < 0)
        throw FileError(QStringLiteral("数据表%1没有列%2").arg(table, keyField.trimmed()));
    r.key = target[keyCol];
    r.fileKey = fileColumn(f, keyField.trimmed());
    // A franchise store keeps its own drugs and prices.
    if (storeType == FranchiseStore && (sameName(table, "MediInfo") || sameName(table, "MediPriceInfo"))) {
        // Nothing is cleared ahead, but replayStream still applies its own rules to these two
        // tables: it exchanges single drug rows and filters price rows.
        r.mode = ClearMode::None;
        return r;
    }
    if (sameName(table, "FdRwMang")) {
        // The head office's table holds every store's tasks: only those of
        // the stores the file is for are replaced.
        r.mode = ClearMode::Tasks;
        const int storeCol = findColumn(target, QStringLiteral("FdID"));
        r.fileStore = f.columnIndex(QStringLiteral("FdID"));
        if (storeCol >= 0 && r.fileStore >= 0)
            r.store = target[storeCol];
        else
            r.fileStore = -1;
        return r;
    }
    r.mode = ClearMode::Keys;
    return r;
}

// Clears as the rule says, a batch of the file's rows at a time; `state`
// remembers what earlier batches cleared, so a later batch never deletes a
// row an earlier one inserted.
class Clearer {
public:
    // Keeps references to connection and file, so both must outlive it; the rule is copied.
    Clearer(Connection &c, const FileReader &f, const QString &table, const ClearRule &rule)
        : m_c(c), m_f(f), m_table(table), m_rule(rule)
    {
    }

    // Before the batch's rows go in.
    void batch(const QVector<QVector<QVariant>> &rows)
    {
        if (rows.isEmpty())
            return;
        switch (m_rule.mode) {
        case ClearMode::None:
            return;
        case ClearMode::Whole:
            // Deleted with the first batch that has rows, so an empty file leaves the table as it
            // is. A second delete would take away the rows of the first batch.
            if (!m_started)
                m_c.exec(QStringLiteral("DELETE FROM %1").arg(m_table));
            break;
        case ClearMode::WholeDrugs: {
            // Only remembered: the drugs the file lacks go at the end.
            newValues(rows, fileColumn(m_f, QStringLiteral("MediID")), ColType::Text, m_drugs);
            break;
        }
        case ClearMode::Keys: {
            // Only keys not met before are deleted. If key 7 stands at the end of one batch and
            // the start of the next, it is deleted with the first, and the second adds to the rows
            // just inserted.
            const QVariantList keys = newValues(rows, m_rule.fileKey, m_rule.key.type, m_keys);
            deleteWhereIn(m_c, m_table, Dialect::quoteIdent(m_rule.key.name), keys);
            break;
        }
        case ClearMode::Tasks: {
            // Tasks from the first file row's start on are replaced.
            if (!m_started) {
                bool ok = false;
                // The first row alone sets the start; later rows are not compared with it, so the
                // file has to begin with its earliest task. A NULL there clears nothing.
                m_from = toTyped(rows.first().value(m_rule.fileKey), m_rule.key.type, &ok);
                if (!ok)
                    fileFailed(m_f.path(), QStringLiteral("列%1的值不能转换").arg(m_rule.key.name));
                if (m_from.isValid() && m_rule.fileStore < 0)
                    m_c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 >= ?").arg(m_table, Dialect::quoteIdent(m_rule.key.name)),
                             {m_from});
            }
            // Each store is cleared once, when it first appears, from the same start. A store that
            // turns up in the third batch is still cleared from the first row's time on.
            if (m_from.isValid() && m_rule.fileStore >= 0) {
                const Column &store = m_rule.store;
                for (const QVariant &s : newValues(rows, m_rule.fileStore, store.type, m_stores))
                    m_c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 >= ? AND %3 = ?")
                                 .arg(m_table, Dialect::quoteIdent(m_rule.key.name), Dialect::quoteIdent(store.name)),
                             {m_from, s});
            }
            break;
        }
        }
        // Reached only by a batch with rows and after its deletes, so it marks both that the file
        // had data and that the single clear is done.
        m_started = true;
    }

    // After the last batch: a franchise store's drugs the file no longer holds go.
    void finish()
    {
        // A file without rows must not be read as a list in which every drug is missing, so
        // nothing goes then.
        if (m_rule.mode != ClearMode::WholeDrugs || !m_started)
            return;
        // Runs after the inserts and so sees the new rows too; their ids are in m_drugs and they
        // stay. With A, B and C in the table and A and C in the file, B is deleted.
        const RowSet local = m_c.query(QStringLiteral("SELECT MediID FROM MediInfo"));
        QVariantList gone;
        for (int r = 0; r < local.count(); ++r) {
            const QString id = local.value(r, 0).toString();
            if (!m_drugs.contains(id))
                gone << id;
        }
        deleteWhereIn(m_c, QStringLiteral("MediInfo"), QStringLiteral("MediID"), gone);
    }

    bool started() const { return m_started; }

private:
    // The batch's non-NULL values of a column in the target's type that no
    // earlier batch had, in file order.
    QVariantList newValues(const QVector<QVector<QVariant>> &rows, int column, ColType type, QSet<QString> &seen)
    {
        QVariantList out;
        for (const auto &row : rows) {
            bool ok = false;
            // Converted to the target's type before comparing, so the texts "7" and " 7" are one
            // key in an Integer column.
            const QVariant v = toTyped(row.value(column), type, &ok);
            if (!ok)
                fileFailed(m_f.path(), QStringLiteral("列%1的值不能转换").arg(m_f.columns().at(column).name.left(40)));
            // NULL is skipped because an IN list or an equals sign matches no NULL in SQL.
            if (!v.isValid())
                continue;
            const QString key = storedForm(v, type).toString();
            if (!seen.contains(key)) {
                seen.insert(key);
                out << v;
            }
        }
        return out;
    }

    Connection &m_c;
    const FileReader &m_f;
    QString m_table;
    ClearRule m_rule;
    // The members from here on carry over from batch to batch; a new Clearer for each batch would
    // delete what the one before had let in.
    bool m_started = false;
    QSet<QString> m_keys;
    QSet<QString> m_stores;
    QSet<QString> m_drugs;
    QVariant m_from;
};

// Ids are compared as text, so the number 12 and the text "12" match. NULL gives an empty string.
QString textOf(const QVariant &v)
{
    bool ok = false;
    return toTyped(v, ColType::Text, &ok).toString();
}

// Replays the file into `table` batch by batch inside one transaction (the
// caller's when one is open), clearing first as `clear` says when given.
// Nothing is written unless the whole file reads back sound.
int replayStream(Connection &c, FileReader &f, const QString &table, const ClearRule *clear, ReplayKind kind,
                 short storeType, const QString &label, const Progress &progress)
{
    QStringList columns = f.columnNames();
    const bool priceChanges = kind == ReplayKind::Download && sameName(table, "FdMediPrice_tmp");
    // The old row of a drug is replaced here, row by row, and not by the Clearer, as its cost
    // prices have to be carried over first.
    const bool franchiseDrugs = franchiseRules(kind, storeType) && sameName(table, "MediInfo");
    const bool franchisePrices = storeType == FranchiseStore && kind == ReplayKind::Transfer && sameName(table, "MediPriceInfo");
    // Looked up before the transaction opens, so a file without the needed column fails with
    // nothing begun. -1 is not used below, where the same three flags guard the access.
    const int idCol = priceChanges || franchiseDrugs || franchisePrices ? fileColumn(f, QStringLiteral("MediID")) : -1;
    const int unitCol = priceChanges ? fileColumn(f, QStringLiteral("UnitID")) : -1;

    Transaction t(c);
    // The store's own cost prices of the drugs it has survive the replay; a
    // drug new to it starts at 0.
    QHash<QString, QVector<QVariant>> ownPrices;
    QVector<int> priceCols;
    int added = 0;
    if (franchiseDrugs) {
        // Read before any row is deleted, because afterwards the store's prices would be gone.
        const RowSet own = c.query(QStringLiteral("SELECT MediID, MaxCostPrice, BaseCostPrice, MinCostPrice FROM MediInfo"));
        for (int r = 0; r < own.count(); ++r)
            ownPrices.insert(own.value(r, 0).toString(), {own.value(r, 1), own.value(r, 2), own.value(r, 3)});
        for (const char *name : {"MaxCostPrice", "BaseCostPrice", "MinCostPrice"}) {
            // Prices the file does hold are overwritten in place; columns it lacks are appended.
            // If a file of 5 columns lacks only MinCostPrice, that becomes index 5 and `added` is
            // 1, so each row gets one value more.
            int i = f.columnIndex(QLatin1String(name));
            if (i < 0) {
                i = int(columns.size());
                columns << QLatin1String(name);
                ++added;
            }
            priceCols << i;
        }
    }
    // Every column is checked against the table before anything is cleared.
    RowInserter ins(c, table, columns);
    Clearer clearer(c, f, table, clear ? *clear : ClearRule());

    QSet<QPair<QString, QString>> pricesDone;   // drug and unit whose waiting change is gone
    QSet<QString> drugsDone;                      // the store's drugs deleted for their new row
    QHash<QString, bool> priced;                  // drugs that had a price row before the replay
    const qlonglong total = f.declaredRows();
    qlonglong read = 0;
    int inserted = 0;
    if (progress)
        progress(label, 0, int(total));
    QVector<QVector<QVariant>> rows;
    // Goes on until next() returns false, which is what proves the checksum before the commit
    // below.
    while (f.next(rows)) {
        const qlonglong first = read + 1;
        read += rows.size();
        // Clears before this batch goes in; the Clearer's memory protects the batches already
        // inserted.
        clearer.batch(rows);
        if (priceChanges) {
            // The changes pulled before are gone at the head office: until the
            // store applies them they stay, and only a newer change of the
            // same drug and unit replaces one.
            for (const auto &row : std::as_const(rows)) {
                const QPair<QString, QString> k{textOf(row.value(idCol)), textOf(row.value(unitCol))};
                if (pricesDone.contains(k))
                    continue;
                // Each pair is deleted once, so several changes of the same drug and unit within
                // the file all go in.
                pricesDone.insert(k);
                c.exec(QStringLiteral("DELETE FROM FdMediPrice_tmp WHERE MediID = ? AND UnitID = ?"), {k.first, k.second});
            }
        }
        if (franchiseDrugs) {
            QVariantList had;
            for (auto &row : rows) {
                // Makes the row as wide as the extended column list; RowInserter refuses a row of
                // another width.
                for (int k = 0; k < added; ++k)
                    row << QVariant();
                const QString id = textOf(row.value(idCol));
                const auto it = ownPrices.constFind(id);
                // The store's three prices replace the file's in the order of the query, Max,
                // Base, Min; `priceCols` was filled in that same order.
                for (int k = 0; k < 3; ++k)
                    row[priceCols[k]] = it != ownPrices.cend() ? it->at(k) : QVariant(qlonglong(0));
                // A drug goes on the delete list with its first row only. If it came up again in a
                // later batch, a second delete would remove the row just inserted.
                if (it != ownPrices.cend() && !drugsDone.contains(id)) {
                    drugsDone.insert(id);
                    had << id;
                }
            }
            // After the new rows have their prices and before they are inserted, so old and new
            // rows of a drug never stand side by side.
            deleteWhereIn(c, QStringLiteral("MediInfo"), QStringLiteral("MediID"), had);
        } else if (franchisePrices) {
            // The store keeps its own prices: only a drug without any price
            // row before the replay gets the file's rows, all of them.
            for (const auto &row : std::as_const(rows)) {
                // The answer is asked once and kept. If a drug without prices has rows in two
                // batches, asking again would find the rows of the first batch and drop the rest.
                const QString id = textOf(row.value(idCol));
                if (!priced.contains(id))
                    priced.insert(id, !c.query(QStringLiteral("SELECT 1 FROM MediPriceInfo WHERE MediID = ?"), {id}).isEmpty());
            }
            QVector<QVector<QVariant>> kept;
            for (const auto &row : std::as_const(rows))
                if (!priced.value(textOf(row.value(idCol))))
                    kept << row;
            // May leave the batch empty, for which the insert below runs no statement.
            rows = std::move(kept);
        }
        ins.insert(rows, first);
        // Counts the rows written; the progress counts the rows read, so it reaches the total even
        // when price rows were left out.
        inserted += int(rows.size());
        if (progress)
            progress(label, int(read), int(total));
    }
    // Last of the deletes, as only now are all of the file's drugs known.
    clearer.finish();
    t.commit();
    return inserted;
}

// Reads through the file for what a clear needs and clears, in one
// transaction (the caller's when one is open).
void clearStream(Connection &c, FileReader &f, const QString &table, const ClearRule &rule)
{
    // Reads the file to its end although it inserts nothing, so the deletes are committed only if
    // the checksum holds.
    Transaction t(c);
    Clearer clearer(c, f, table, rule);
    QVector<QVector<QVariant>> rows;
    while (f.next(rows))
        clearer.batch(rows);
    clearer.finish();
    t.commit();
}
}

// Adds the file's rows without clearing ahead. The table's special rules in replayStream still
// apply, so drugs and waiting price changes may replace existing rows. Returns the rows inserted
// and leaves the file in place.
int ImportFileRows(Connection &c, const QString &path, const QString &table, ReplayKind kind, short storeType,
                   const QString &label, const Progress &progress)
{
    checkTable(table);
    const ProgressEnd end(progress);
    FileReader f(path);
    return replayStream(c, f, table, nullptr, kind, storeType, label, progress);
}

// The first half of a replace done in two steps: it clears what the file would replace, and
// ImportFileRows then brings the rows in. Between the two the table lacks them unless the caller
// holds one transaction around both. The file stays.
void ClearLocalTable(Connection &c, const QString &path, const QString &table, const QString &keyField,
                     ReplayKind kind, short storeType)
{
    checkTable(table);
    FileReader f(path);
    const ClearRule rule = clearRule(c, f, table, keyField, kind, storeType);
    clearStream(c, f, table, rule);
}

// Clears and replays in one pass and one transaction, so a failure leaves the table as it was.
// Returns the rows inserted, which may be fewer than the file holds when a franchise store keeps
// its own prices.
int ReplaceFromFile(Connection &c, const QString &path, const QString &table, const QString &keyField,
                    ReplayKind kind, short storeType, const QString &label, const Progress &progress)
{
    checkTable(table);
    const ProgressEnd end(progress);
    // Read once for the clear and the replay, a batch at a time.
    FileReader f(path);
    // Tells whether the replay's commit is final, which decides below if the file may be deleted.
    const bool own = !c.inTransaction();
    const ClearRule rule = clearRule(c, f, table, keyField, kind, storeType);
    const int n = replayStream(c, f, table, &rule, kind, storeType, label, progress);
    // Inside a caller's transaction nothing is stored yet: the caller deletes
    // the file once it committed.
    if (own)
        QFile::remove(path);
    return n;
}

// Deletes all rows of one store at the head office and leaves the other stores' rows. It opens no
// transaction, so a caller that refills the table should hold one around both steps.
void ClearRemoteRows(Connection &head, const QString &table, const QString &storeId)
{
    checkTable(table);
    head.exec(QStringLiteral("DELETE FROM %1 WHERE Fdid = ?").arg(table), {storeId});
}

}
