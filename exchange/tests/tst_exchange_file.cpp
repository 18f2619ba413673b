// Exchange files and their replay, on the engine under test: values that
// come back exactly through a file and a table, the files and names that are
// refused, the franchise store's rules, the task and key rules of the clear,
// and a failed replay that leaves table and file as they were.
#include "AppPaths.h"
#include "Connection.h"
#include "ExchangeFile.h"
#include "Money.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <memory>

using namespace Exchange;

namespace {
// Serves as table name and as file name. A file belongs to the table it is named after, so both
// have to agree.
const QString Probe = QStringLiteral("XchgProbe");

// A table with one column of each kind the stores use.
void makeProbe(Connection &c)
{
    // The tests count on these eight columns and on Id as the key. tableColumns() must report all
    // of them, so a column added here changes the count checked in valuesComeBackExactly().
    c.execScript(QStringLiteral("CREATE TABLE XchgProbe (\n"
                                "    Id INTEGER NOT NULL PRIMARY KEY,\n"
                                "    Name VARCHAR(40),\n"
                                "    Amount BIGINT,\n"
                                "    Qty INTEGER,\n"
                                "    Rate DOUBLE PRECISION,\n"
                                "    Day DATE,\n"
                                "    Stamp TIMESTAMP,\n"
                                "    Clock TIME\n"
                                ");"));
}

// A value as the test compares it: dates as text, NULL as "<NULL>".
QString shown(const QVariant &v)
{
    // Has to come first: a null date would otherwise be formatted as empty text and look like an
    // empty string.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("<NULL>");
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    // In Qt 6 a variant holding a null QString is not itself null, so that case is caught here. An
    // empty but non-null string passes on and is shown as "".
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QStringLiteral("<NULL>");
    return v.toString();
}

// Each inner vector is one row, with its values in the order of cols.
RowSet rowSet(const QStringList &cols, const QVector<QVector<QVariant>> &rows)
{
    return RowSet(cols, rows);
}

int count(Connection &c, const QString &sql, const QVariantList &args = {})
{
    return c.scalar(sql, args).toInt();
}

// The three cost prices are written as raw stored integers, without Money's scaling, and the tests
// compare them in the same form.
void addDrug(Connection &c, const QString &id, const QString &name, qint64 maxCost, qint64 baseCost, qint64 minCost)
{
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, MaxCostPrice, BaseCostPrice, MinCostPrice) "
                          "VALUES (?, ?, ?, ?, ?)"),
           {id, name, qlonglong(maxCost), qlonglong(baseCost), qlonglong(minCost)});
}

// Despite its name it returns whole rows: the columns of each row joined with "|", for example
// "D1|盒|100". The order is that of the statement, so a query that can return several rows needs an
// ORDER BY for a stable comparison.
QStringList column(Connection &c, const QString &sql)
{
    QStringList out;
    const RowSet rs = c.query(sql);
    for (int r = 0; r < rs.count(); ++r) {
        QStringList parts;
        for (int j = 0; j < rs.columns().size(); ++j)
            parts << shown(rs.value(r, j));
        out << parts.join(QLatin1Char('|'));
    }
    return out;
}

// Changes the stored file directly, as a damaged copy would be.
void tamper(const QString &path, const QString &sql)
{
    // An exchange file is an SQLite database, so a second connection under its own name can alter
    // its tables header, columns and rows without going through the exchange code.
    const QString name = QStringLiteral("tamper");
    {
        // The inner block ends the life of the database handle and the query before
        // removeDatabase(), which requires that nothing uses the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(sql));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
}

// Each test gets an empty store of its own, and most follow the same path: write rows to a file in
// the accept folder, replay that file into a table, then compare table, file and transaction
// state. ReadExchangeFile() looks at the file alone, insertRows() and ImportFileRows() add rows,
// and ReplaceFromFile() clears first and deletes the file when it succeeds. The refusal tests
// expect FileError for a bad file or name, and DbError where the database turns the rows down.
class TestExchangeFile : public QObject {
    Q_OBJECT
private slots:
    void init() { m_store = std::make_unique<TestStore>(); }
    void cleanup() { m_store.reset(); }

    void foldersAreTheOwners();
    void filePathRefusesOtherNames_data();
    void filePathRefusesOtherNames();
    void valuesComeBackExactly_data();
    void valuesComeBackExactly();
    void manyRowsInBatches();
    void unknownColumnRefused();
    void damagedFileRefused_data();
    void damagedFileRefused();
    void franchiseKeepsCostPrices_data();
    void franchiseKeepsCostPrices();
    void transferPricesOnlyForUnpricedDrugs();
    void tasksFromTheFirstRowsStart();
    void keyReplacesTheFilesKeys();
    void failedReplayKeepsTableAndFile();
    void replaceInsideCallersTransaction();
    void downloadReplacesWaitingPriceChanges();
    void emptyFileChangesNothing();
    void clearRemoteRowsOfOneStore();
    void fileFromAnEmbeddedStore();
    void laterBatchRefusedLeavesNothing_data();
    void laterBatchRefusedLeavesNothing();

private:
    Connection &conn() { return m_store->conn(); }
    std::unique_ptr<TestStore> m_store;
};

void TestExchangeFile::foldersAreTheOwners()
{
    // A folder an older version left open is closed too.
    const QString old = QDir(programFolder()).filePath(QStringLiteral("accept"));
    // The folder is created with read access for everybody, as the state that acceptFolder() has
    // to correct.
    QVERIFY(QDir().mkpath(old));
    QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                   | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // The two masks leave out the bits QFile reports for the current user, which would otherwise
    // upset the comparison below.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Calling the two functions is what creates the folders or narrows their permissions;
    // everything checked in the loop is the result of that call.
    for (const QString &folder : {sendFolder(), acceptFolder()}) {
        QVERIFY(QFileInfo(folder).isDir());
        // Both folders lie directly in the program folder.
        QCOMPARE(QFileInfo(folder).absoluteDir().absolutePath(), QFileInfo(programFolder()).absoluteFilePath());
        QCOMPARE(QFile::permissions(folder) & (ownerOnly | others), ownerOnly);
    }
    // The exact spelling counts, capital S in one and small a in the other, since file systems may
    // tell the two apart.
    QCOMPARE(QFileInfo(sendFolder()).fileName(), QStringLiteral("Send"));
    QCOMPARE(QFileInfo(acceptFolder()).fileName(), QStringLiteral("accept"));

    // The file is private, and no temporary file stays beside it, nor one
    // that a writer killed before its rename left.
    const QString path = filePath(sendFolder(), QStringLiteral("SaleForm"));
    // Looks for a process id that is not in use, counting down from a high number. Signal 0 sends
    // nothing and just tests for existence, and ESRCH means there is no such process. Another
    // error, such as missing permission, means the process exists, so the search goes on.
    pid_t dead = 4000000;
    while (dead > 1 && !(::kill(dead, 0) != 0 && errno == ESRCH))
        --dead;
    // Has the form of a writer's temporary file: the target's name, ".tmp", the process id and a
    // number. As the process is dead, the next write has to remove it.
    QFile left(path + QStringLiteral(".tmp%1-7").arg(dead));
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.close();
    // Two writes to the same path: the second must replace the first and neither may add a file to
    // the folder.
    WriteExchangeFile(rowSet({QStringLiteral("Id")}, {{1}}), path, QStringLiteral("1001"));
    WriteExchangeFile(rowSet({QStringLiteral("Id")}, {{2}}), path, QStringLiteral("1001"));
    // No rights for group or others, and no execute right for the owner either.
    QCOMPARE(QFile::permissions(path) & (others | QFileDevice::ExeOwner), QFileDevice::Permissions());
    // One name in the list covers both the temporary files of these writes and the leftover of the
    // dead process.
    QCOMPARE(QDir(sendFolder()).entryList(QDir::Files), QStringList{QStringLiteral("SaleForm")});
    const File f = ReadExchangeFile(path);
    QCOMPARE(f.rows.size(), 1);
    QCOMPARE(f.rows[0][0].toLongLong(), 2);   // the second write replaced the first
    QCOMPARE(f.storeId, QStringLiteral("1001"));
    // The table was never passed to WriteExchangeFile(), so it is taken from the file's name.
    QCOMPARE(f.table, QStringLiteral("SaleForm"));
}

void TestExchangeFile::filePathRefusesOtherNames_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << "MediInfo" << true;
    // The underscore has to be allowed because a table used by the replay, FdMediPrice_tmp, has
    // one.
    QTest::newRow("underscore") << "FdMediPrice_tmp" << true;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("up and out") << "../MediInfo" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("quote") << "Medi'Info" << false;
    QTest::newRow("double quote") << "Medi\"Info" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "Medi Info" << false;
    // Digits are refused at the start of a name.
    QTest::newRow("digit first") << "1Medi" << false;
    QTest::newRow("statement") << "x;DROP" << false;
}

void TestExchangeFile::filePathRefusesOtherNames()
{
    QFETCH(QString, table);
    QFETCH(bool, ok);
    QCOMPARE(isTableName(table), ok);
    // For an accepted name the path is simply folder, slash and name. The folder used here need
    // not exist, so filePath() does not look at the disk.
    if (ok) {
        QCOMPARE(filePath(QStringLiteral("/x/accept"), table), QStringLiteral("/x/accept/") + table);
        return;
    }
    // Names cannot be bound as parameters in SQL, so each function that takes a table name has to
    // refuse a bad one itself and not count on filePath() having been called before.
    QVERIFY_THROWS_EXCEPTION(FileError, filePath(acceptFolder(), table));
    QVERIFY_THROWS_EXCEPTION(FileError, tableColumns(conn(), table));
    QVERIFY_THROWS_EXCEPTION(FileError, ClearRemoteRows(conn(), table, QStringLiteral("1001")));
}

void TestExchangeFile::valuesComeBackExactly_data()
{
    QTest::addColumn<QString>("col");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("quote") << "Name" << QVariant(QStringLiteral("O'Neil's 'tablets'")) << "O'Neil's 'tablets'";
    QTest::newRow("trailing blanks kept") << "Name" << QVariant(QStringLiteral("  Aspirin   ")) << "  Aspirin   ";
    // Built from an empty Latin-1 string to get a text that is empty but not null. It must come
    // back as "", where the null text below comes back as "<NULL>".
    QTest::newRow("empty text is no NULL") << "Name" << QVariant(QString(QLatin1String(""))) << "";
    QTest::newRow("chinese") << "Name" << QVariant(QStringLiteral("阿莫西林胶囊（0.25g×24粒）")) << "阿莫西林胶囊（0.25g×24粒）";
    // These nulls carry a type, unlike the plain QVariant() that the test writes into its second
    // row.
    QTest::newRow("null text") << "Name" << QVariant(QMetaType::fromType<QString>()) << "<NULL>";
    QTest::newRow("null number") << "Amount" << QVariant(QMetaType::fromType<qlonglong>()) << "<NULL>";
    QTest::newRow("null date") << "Day" << QVariant(QMetaType::fromType<QDate>()) << "<NULL>";
    // The smallest amount Money can hold: stored as whole ten-thousandths, 0.0001 becomes 1.
    QTest::newRow("money 0.0001") << "Amount" << Money::parse(QStringLiteral("0.0001"))->toStored() << "1";
    // This is 2 to the power 53 plus 1, which a double cannot represent. Anywhere on the way a
    // detour over a floating-point value would return ...992.
    QTest::newRow("large money") << "Amount" << QVariant(qlonglong(9007199254740993LL)) << "9007199254740993";
    QTest::newRow("negative integer") << "Qty" << QVariant(-42) << "-42";
    // Text that is a whole number must be accepted for an integer column. unknownColumnRefused()
    // covers text that is not one.
    QTest::newRow("integer as text") << "Qty" << QVariant(QStringLiteral("17")) << "17";
    // 0.125 has an exact binary form, so the comparison as text needs no tolerance.
    QTest::newRow("real") << "Rate" << QVariant(0.125) << "0.125";
    QTest::newRow("date") << "Day" << QVariant(QDate(2026, 2, 28)) << "2026-02-28";
    // Dates may also arrive as ISO text, as they do from a store whose engine reads them back that
    // way.
    QTest::newRow("date as text") << "Day" << QVariant(QStringLiteral("2026-12-14")) << "2026-12-14";
    QTest::newRow("date-time with seconds") << "Stamp" << QVariant(QDateTime(QDate(2026, 12, 14), QTime(13, 45, 59)))
                                            << "2026-12-14 13:45:59";
    QTest::newRow("time") << "Clock" << QVariant(QTime(7, 5, 9)) << "07:05:09";
    QTest::newRow("date-time as text") << "Stamp" << QVariant(QStringLiteral("2026-12-14 08:00:07"))
                                       << "2026-12-14 08:00:07";
}

void TestExchangeFile::valuesComeBackExactly()
{
    QFETCH(QString, col);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    Connection &c = conn();
    makeProbe(c);

    // Written with the types the values have (a NULL column becomes text),
    // and written with the target table's types.
    const QVector<Column> cols = tableColumns(c, Probe);
    QCOMPARE(cols.size(), 8);
    // Finds the target column's type for the second pass, ignoring case. Text is just the starting
    // value in case no name matches.
    ColType type = ColType::Text;
    for (const Column &k : cols) {
        if (k.name.compare(col, Qt::CaseInsensitive) == 0)
            type = k.type;
    }
    // Both passes must give the same result: first with no types passed to the writer, then with
    // those of the table.
    for (const bool typed : {false, true}) {
        const QString path = filePath(acceptFolder(), Probe);
        // The second row is always NULL in the tested column, so each kind of value is also tried
        // next to a NULL in the same file.
        const RowSet rows = rowSet({QStringLiteral("Id"), col}, {{1, value}, {2, QVariant()}});
        WriteExchangeFile(rows, path, QStringLiteral("1000"),
                          typed ? QVector<ColType>{ColType::Integer, type} : QVector<ColType>{});
        // Checked before the insert, so that a NULL lost in the file can be told from one lost in
        // the table.
        const File f = ReadExchangeFile(path);
        QCOMPARE(f.columnNames(), (QStringList{QStringLiteral("Id"), col}));
        QCOMPARE(f.rows.size(), 2);
        QCOMPARE(shown(f.rows[1][1]), QStringLiteral("<NULL>"));
        // Both passes insert the ids 1 and 2, which would collide with the key without this.
        c.exec(QStringLiteral("DELETE FROM XchgProbe"));
        QCOMPARE(insertRows(c, Probe, f.columnNames(), f.rows), 2);
        QCOMPARE(shown(c.scalar(QStringLiteral("SELECT %1 FROM XchgProbe WHERE Id = 1").arg(col))), expected);
        QCOMPARE(shown(c.scalar(QStringLiteral("SELECT %1 FROM XchgProbe WHERE Id = 2").arg(col))), QStringLiteral("<NULL>"));
    }
}

void TestExchangeFile::manyRowsInBatches()
{
    // Row counts around the statement's batch, with every remainder size.
    Connection &c = conn();
    makeProbe(c);
    // The sizes lie just below, at and just above 500, with a single row and an uneven larger
    // number besides. An error at a batch boundary would lose or repeat rows and show in the
    // count, the sum or the last name.
    for (const int n : {1, 499, 500, 501, 1234}) {
        c.exec(QStringLiteral("DELETE FROM XchgProbe"));
        QVector<QVector<QVariant>> rows;
        for (int i = 0; i < n; ++i)
            rows << QVector<QVariant>{i, QStringLiteral("名%1").arg(i), qlonglong(i) * 10000};
        const QString path = filePath(acceptFolder(), Probe);
        // The column names differ from the table's in case and must still be matched.
        WriteExchangeFile(rowSet({QStringLiteral("ID"), QStringLiteral("name"), QStringLiteral("AMOUNT")}, rows), path,
                          QStringLiteral("1000"));
        // Records the progress calls. A call with maximum 0 and an empty label marks the end and
        // is noted as -1, so the list must finish with n and then -1.
        QVector<int> seen;
        const int inserted = ImportFileRows(c, path, Probe, ReplayKind::Pull, 0, QStringLiteral("正在更新"),
                                            [&](const QString &label, int value, int maximum) {
                                                if (maximum == 0) {
                                                    QVERIFY(label.isEmpty());
                                                    seen << -1;
                                                    return;
                                                }
                                                QCOMPARE(label, QStringLiteral("正在更新"));
                                                // The total is known from the start and stays the
                                                // same in every call, so a caller can set up a
                                                // progress bar with it.
                                                QCOMPARE(maximum, n);
                                                seen << value;
                                            });
        QCOMPARE(inserted, n);
        QVERIFY(QFile::exists(path));   // the caller deletes it
        QCOMPARE(seen.last(), -1);
        // The last call before the end mark has to report all rows, also when the final batch is
        // not full.
        QCOMPARE(seen.at(seen.size() - 2), n);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM XchgProbe")), n);
        // The amounts are 0 to n-1 times 10000, so their sum is n(n-1)/2 times 10000. For 1234
        // rows that is 760761 times 10000 = 7607610000, too large for 32 bits, hence the 64-bit
        // arithmetic.
        QCOMPARE(c.scalar(QStringLiteral("SELECT SUM(Amount) FROM XchgProbe")).toLongLong(), qlonglong(n) * (n - 1) / 2 * 10000);
        // The last row is the one a wrong remainder would lose or fill with another row's values.
        QCOMPARE(c.scalar(QStringLiteral("SELECT Name FROM XchgProbe WHERE Id = ?"), {n - 1}).toString(),
                 QStringLiteral("名%1").arg(n - 1));
    }
}

void TestExchangeFile::unknownColumnRefused()
{
    Connection &c = conn();
    makeProbe(c);
    const QString path = filePath(acceptFolder(), Probe);
    WriteExchangeFile(rowSet({QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Bogus")},
                             {{1, QStringLiteral("a"), 1}, {2, QStringLiteral("b"), 2}}),
                      path, QStringLiteral("1000"));
    // A column the table lacks makes the whole file fail; it is not skipped while the other
    // columns go in.
    QVERIFY_THROWS_EXCEPTION(FileError, ImportFileRows(c, path, Probe, ReplayKind::Download, 0));
    QVERIFY_THROWS_EXCEPTION(FileError, ReplaceFromFile(c, path, Probe, QString(), ReplayKind::Download, 0));
    // A refused replay leaves the file where it is, even through ReplaceFromFile(), which deletes
    // it on success.
    QVERIFY(QFile::exists(path));
    // A column named twice is refused too, and so is a value that is no number.
    QVERIFY_THROWS_EXCEPTION(FileError, insertRows(c, Probe, {QStringLiteral("Id"), QStringLiteral("ID")}, {{1, 2}}));
    // The first row is good and the second is not. The count of 0 at the end shows that the first
    // was not left in the table.
    QVERIFY_THROWS_EXCEPTION(FileError, insertRows(c, Probe, {QStringLiteral("Id"), QStringLiteral("Qty")},
                                                   {{1, 1}, {2, QStringLiteral("12a")}}));
    // Has the form of a date but names a day that does not exist.
    QVERIFY_THROWS_EXCEPTION(FileError, insertRows(c, Probe, {QStringLiteral("Id"), QStringLiteral("Day")},
                                                   {{1, QStringLiteral("2026-02-30")}}));
    // A fraction for an integer column is refused, not rounded.
    QVERIFY_THROWS_EXCEPTION(FileError, insertRows(c, Probe, {QStringLiteral("Id"), QStringLiteral("Qty")}, {{1, 1.5}}));
    QVERIFY_THROWS_EXCEPTION(FileError, insertRows(c, QStringLiteral("NoSuchTable"), {QStringLiteral("Id")}, {{1}}));
    // One check for all the refusals above: none of them may have left a row.
    QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM XchgProbe")), 0);
    QVERIFY(!c.inTransaction());
}

// Most entries are SQL statements run on the file, in which column c0 holds the Id and c1 the
// Name. The empty text and the words "cut", "text" and "missing" are no SQL but tell the test to
// damage the file in another way.
void TestExchangeFile::damagedFileRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("value changed") << "UPDATE rows SET c1 = 'x' WHERE c0 = 2";
    // Row 3 is written with an empty text. Replacing it with NULL must be noticed, so the check of
    // the contents has to keep the two apart.
    QTest::newRow("NULL for empty text") << "UPDATE rows SET c1 = NULL WHERE c0 = 3";
    // Row 1 holds the text "7". The number 7 looks the same when printed, so just the type gives
    // the change away.
    QTest::newRow("number for text") << "UPDATE rows SET c1 = 7 WHERE c0 = 1";
    QTest::newRow("row lost") << "DELETE FROM rows WHERE c0 = 2";
    // The added row is well formed; it is wrong because the file was written with three.
    QTest::newRow("row added") << "INSERT INTO rows VALUES (4, 'd')";
    QTest::newRow("other table") << "UPDATE header SET tableName = 'SaleForm'";
    QTest::newRow("other version") << "UPDATE header SET formatVersion = 99";
    // Positions count from 0, so 1 is the Name column.
    QTest::newRow("column renamed") << "UPDATE columns SET name = 'Other' WHERE pos = 1";
    QTest::newRow("no header") << "DROP TABLE header";
    QTest::newRow("bytes changed") << "";
    QTest::newRow("cut short") << "cut";
    QTest::newRow("no database") << "text";
    QTest::newRow("missing") << "missing";
}

void TestExchangeFile::damagedFileRefused()
{
    QFETCH(QString, damage);
    const QString path = filePath(acceptFolder(), Probe);
    WriteExchangeFile(rowSet({QStringLiteral("Id"), QStringLiteral("Name")},
                             {{1, QStringLiteral("7")}, {2, QStringLiteral("b")}, {3, QString(QLatin1String(""))}}),
                      path, QStringLiteral("1000"));
    // Shows that the file can be read before the damage, so that the refusal below is due to the
    // damage alone.
    QCOMPARE(ReadExchangeFile(path).rows.size(), 3);
    // These three change the bytes of the file directly; the SQL damage goes through tamper(),
    // which needs a file that SQLite can still open.
    if (damage.isEmpty() || damage == QLatin1String("cut") || damage == QLatin1String("text")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        if (damage == QLatin1String("cut")) {
            bytes.truncate(bytes.size() / 2);
        } else if (damage == QLatin1String("text")) {
            bytes = "Id,Name\n1,a\n";
        } else {
            // The last page holds rows, not the header: flip every byte of it.
            for (qsizetype i = bytes.size() - 4096; i < bytes.size(); ++i)
                bytes[i] = char(bytes[i] ^ 0x5a);
        }
        // Emptied before writing, as the new content can be shorter and would otherwise be
        // followed by the rest of the old.
        QVERIFY(f.resize(0));
        f.write(bytes);
        f.close();
    } else if (damage == QLatin1String("missing")) {
        QVERIFY(QFile::remove(path));
    } else {
        tamper(path, damage);
    }
    // Written out instead of using the macro for exceptions, because the message is checked too:
    // it must name the file so that the user knows which one to fetch again.
    try {
        ReadExchangeFile(path);
        QFAIL("a damaged file was read");
    } catch (const FileError &e) {
        QVERIFY2(e.text().contains(QFileInfo(path).fileName()), qPrintable(e.text()));
    }
    // A renamed file belongs to another table than its name says.
    if (damage == QLatin1String("value changed")) {
        // This part does not depend on the damage, so it runs for one data row only.
        const QString other = filePath(acceptFolder(), QStringLiteral("Other"));
        // The store id may be empty when a file is written.
        WriteExchangeFile(rowSet({QStringLiteral("Id")}, {{1}}), other, QString());
        QVERIFY(QFile::rename(other, filePath(acceptFolder(), QStringLiteral("MediInfo"))));
        QVERIFY_THROWS_EXCEPTION(FileError, ReadExchangeFile(filePath(acceptFolder(), QStringLiteral("MediInfo"))));
    }
}

void TestExchangeFile::franchiseKeepsCostPrices_data()
{
    QTest::addColumn<short>("storeType");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("expected");
    // Each row reads drug, name, then the largest-unit, base and smallest-unit cost.
    const QStringList kept{QStringLiteral("D1|新名|100|50|10"), QStringLiteral("D2|新药|0|0|0")};
    const QStringList replaced{QStringLiteral("D1|新名|900|500|90"), QStringLiteral("D2|新药|700|300|70")};
    QTest::newRow("franchise, download, whole table") << FranchiseStore << int(ReplayKind::Download) << QString() << kept;
    // The key's case differs here from the column's and must not matter.
    QTest::newRow("franchise, transfer, by drug") << FranchiseStore << int(ReplayKind::Transfer) << "Mediid" << kept;
    QTest::newRow("branch, download, whole table") << short(0) << int(ReplayKind::Download) << QString() << replaced;
    QTest::newRow("branch, transfer, by drug") << short(0) << int(ReplayKind::Transfer) << "MediID" << replaced;
}

void TestExchangeFile::franchiseKeepsCostPrices()
{
    QFETCH(short, storeType);
    QFETCH(int, kind);
    QFETCH(QString, key);
    QFETCH(QStringList, expected);
    Connection &c = conn();
    // D1 is in the file as well, D9 is not. D1 shows what happens to existing cost prices, D9 what
    // happens to drugs the file does not mention.
    addDrug(c, QStringLiteral("D1"), QStringLiteral("旧名"), 100, 50, 10);
    addDrug(c, QStringLiteral("D9"), QStringLiteral("停用"), 1, 1, 1);
    const QString path = filePath(acceptFolder(), QStringLiteral("MediInfo"));
    WriteExchangeFile(c.query(QStringLiteral("SELECT * FROM MediInfo WHERE 1 = 0")), path, QStringLiteral("1000"));
    const QStringList cols{QStringLiteral("MediID"), QStringLiteral("MediName"), QStringLiteral("MaxCostPrice"),
                           QStringLiteral("BaseCostPrice"), QStringLiteral("MinCostPrice")};
    // Goes to the same path as the file without rows above and replaces it, so two rows are
    // replayed.
    WriteExchangeFile(rowSet(cols, {{QStringLiteral("D1"), QStringLiteral("新名"), 900, 500, 90},
                                    {QStringLiteral("D2"), QStringLiteral("新药"), 700, 300, 70}}),
                      path, QStringLiteral("1000"));
    // Returns the number of rows inserted, which does not include the rows cleared beforehand.
    QCOMPARE(ReplaceFromFile(c, path, QStringLiteral("MediInfo"), key, ReplayKind(kind), storeType), 2);
    // No transaction of the caller is open here, so the file is deleted once the replace is done.
    QVERIFY(!QFile::exists(path));
    QStringList want = expected;
    // The whole-table replace drops the drug the head office no longer has;
    // the replace by drug keeps it.
    if (!key.isEmpty())
        want << QStringLiteral("D9|停用|1|1|1");
    // For a franchise store D1 takes the new name but keeps its costs of 100, 50 and 10, and the
    // new drug D2 gets 0 for all three instead of the head office's costs.
    QCOMPARE(column(c, QStringLiteral("SELECT MediID, MediName, MaxCostPrice, BaseCostPrice, MinCostPrice "
                                      "FROM MediInfo ORDER BY MediID")),
             want);
}

void TestExchangeFile::transferPricesOnlyForUnpricedDrugs()
{
    Connection &c = conn();
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES ('D1', '盒', 100)"));
    const QString path = filePath(acceptFolder(), QStringLiteral("MediPriceInfo"));
    const QStringList cols{QStringLiteral("mediid"), QStringLiteral("unitid"), QStringLiteral("saleprice")};
    // D1 has a price in one unit in the store but two in the file; D2 is new to the store.
    const QVector<QVector<QVariant>> rows{{QStringLiteral("D1"), QStringLiteral("盒"), 200},
                                          {QStringLiteral("D1"), QStringLiteral("支"), 20},
                                          {QStringLiteral("D2"), QStringLiteral("盒"), 300},
                                          {QStringLiteral("D2"), QStringLiteral("支"), 30}};
    // The franchise store comes first. It must leave the price 100 of D1 alone, so the second pass
    // still finds it as its starting point.
    for (const short storeType : {FranchiseStore, short(0)}) {
        WriteExchangeFile(rowSet(cols, rows), path, QStringLiteral("1000"));
        ReplaceFromFile(c, path, QStringLiteral("MediPriceInfo"), QStringLiteral("Mediid"), ReplayKind::Transfer,
                        storeType);
        if (storeType == FranchiseStore) {
            // The store's own price stays; the new drug gets all its prices.
            QCOMPARE(column(c, QStringLiteral("SELECT MediID, UnitID, SalePrice FROM MediPriceInfo ORDER BY MediID, SalePrice")),
                     (QStringList{QStringLiteral("D1|盒|100"), QStringLiteral("D2|支|30"), QStringLiteral("D2|盒|300")}));
            // Takes out the new drug again, so that the branch pass starts from the same single
            // price.
            c.exec(QStringLiteral("DELETE FROM MediPriceInfo WHERE MediID = 'D2'"));
        } else {
            // A store of type 0 takes everything: the 100 of D1 gives way to the file's 200, and
            // both units of both drugs are present.
            QCOMPARE(column(c, QStringLiteral("SELECT MediID, UnitID, SalePrice FROM MediPriceInfo ORDER BY MediID, SalePrice")),
                     (QStringList{QStringLiteral("D1|支|20"), QStringLiteral("D1|盒|200"), QStringLiteral("D2|支|30"),
                                  QStringLiteral("D2|盒|300")}));
        }
    }
}

void TestExchangeFile::tasksFromTheFirstRowsStart()
{
    Connection &c = conn();
    // The old tasks lie on both sides of the two dates in the file, which shows the date from
    // which they are cleared.
    for (const char *day : {"2026-10-01", "2026-10-20", "2026-11-01", "2026-12-01"})
        c.exec(QStringLiteral("INSERT INTO FdRwMang (FdID, MediID, StartTime, EndTime) VALUES ('1001', 'D1', ?, ?)"),
               {QDate::fromString(QLatin1String(day), Qt::ISODate), QDate(2026, 12, 31)});
    // Starts late enough to be cleared by its date, but belongs to another store.
    c.exec(QStringLiteral("INSERT INTO FdRwMang (FdID, MediID, StartTime, EndTime) VALUES ('1002', 'D1', ?, ?)"),
           {QDate(2026, 12, 1), QDate(2026, 12, 31)});
    const QString path = filePath(acceptFolder(), QStringLiteral("FdRwMang"));
    // The file's first row starts later than its second: the first counts.
    WriteExchangeFile(rowSet({QStringLiteral("FdID"), QStringLiteral("MediID"), QStringLiteral("StartTime"),
                              QStringLiteral("EndTime"), QStringLiteral("Quantity")},
                             {{QStringLiteral("1001"), QStringLiteral("D1"), QStringLiteral("2026-11-01"),
                               QStringLiteral("2026-11-30"), 5},
                              {QStringLiteral("1001"), QStringLiteral("D1"), QStringLiteral("2026-10-15"),
                               QStringLiteral("2026-10-31"), 6}}),
                      path, QStringLiteral("1000"));
    QCOMPARE(ReplaceFromFile(c, path, QStringLiteral("FdRwMang"), QStringLiteral("starttime"), ReplayKind::Download, 0), 2);
    // A quantity of 0 marks the old tasks, which were inserted without one. The file's first start
    // is 2026-11-01, so the old tasks of 11-01 and 12-01 are gone. The one of 10-20 stays,
    // although the file's second row starts on 10-15; clearing from the earliest date would have
    // removed it.
    QCOMPARE(column(c, QStringLiteral("SELECT StartTime, Quantity FROM FdRwMang WHERE FdID = '1001' ORDER BY StartTime")),
             (QStringList{QStringLiteral("2026-10-01|0"), QStringLiteral("2026-10-15|6"), QStringLiteral("2026-10-20|0"),
                          QStringLiteral("2026-11-01|5")}));
    // The head office holds every store's tasks: only the file's store's are replaced.
    QCOMPARE(column(c, QStringLiteral("SELECT FdID, StartTime FROM FdRwMang WHERE FdID <> '1001'")),
             QStringList{QStringLiteral("1002|2026-12-01")});
}

void TestExchangeFile::keyReplacesTheFilesKeys()
{
    Connection &c = conn();
    // All three begin with an amount of 1, so an untouched row can be recognised by it.
    for (const char *id : {"D1", "D2", "D3"})
        c.exec(QStringLiteral("INSERT INTO DeductMedi (MediID, StartTime, EndTime, DeductMoney) VALUES (?, ?, ?, 1)"),
               {QLatin1String(id), QDate(2026, 1, 1), QDate(2026, 6, 30)});
    const QString path = filePath(acceptFolder(), QStringLiteral("DeductMedi"));
    // Written from the head office's rows as they read back, an open end as NULL.
    WriteExchangeFile(rowSet({QStringLiteral("MediID"), QStringLiteral("StartTime"), QStringLiteral("EndTime"),
                              QStringLiteral("DeductMoney")},
                             {{QStringLiteral("D1"), QDate(2026, 7, 1), QVariant(), 20},
                              {QStringLiteral("D2"), QDate(2026, 7, 1), QDate(2026, 12, 31), 30}}),
                      path, QStringLiteral("1000"), {ColType::Text, ColType::Date, ColType::Date, ColType::Integer});
    QCOMPARE(ReplaceFromFile(c, path, QStringLiteral("DeductMedi"), QStringLiteral("mediid"), ReplayKind::Download, 0), 2);
    // D1 and D2 occur in the file and lose their old rows, each getting the file's row instead. D3
    // does not occur and keeps its row. The open end of D1 arrives as NULL and not as an empty
    // text.
    QCOMPARE(column(c, QStringLiteral("SELECT MediID, StartTime, EndTime, DeductMoney FROM DeductMedi ORDER BY MediID")),
             (QStringList{QStringLiteral("D1|2026-07-01|<NULL>|20"), QStringLiteral("D2|2026-07-01|2026-12-31|30"),
                          QStringLiteral("D3|2026-01-01|2026-06-30|1")}));

    // A key the table or the file lacks is refused before anything changes.
    WriteExchangeFile(rowSet({QStringLiteral("MediID"), QStringLiteral("StartTime")}, {{QStringLiteral("D3"), QDate(2027, 1, 1)}}),
                      path, QStringLiteral("1000"));
    QVERIFY_THROWS_EXCEPTION(FileError, ClearLocalTable(c, path, QStringLiteral("DeductMedi"), QStringLiteral("Nope"),
                                                        ReplayKind::Download, 0));
    // FdID is a column of the table but not of this file, so there are no values to clear by.
    QVERIFY_THROWS_EXCEPTION(FileError, ClearLocalTable(c, path, QStringLiteral("DeductMedi"), QStringLiteral("FdID"),
                                                        ReplayKind::Download, 0));
    // Nothing was cleared by either refused call, although the file does contain a value for D3.
    QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM DeductMedi")), 3);
    QVERIFY(!c.inTransaction());
}

void TestExchangeFile::failedReplayKeepsTableAndFile()
{
    Connection &c = conn();
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES ('D1', '盒', 100), ('D2', '盒', 200)"));
    const QString path = filePath(acceptFolder(), QStringLiteral("MediPriceInfo"));
    // The second row breaks the key: nothing of the replace may stay.
    WriteExchangeFile(rowSet({QStringLiteral("MediID"), QStringLiteral("UnitID"), QStringLiteral("SalePrice")},
                             {{QStringLiteral("D3"), QStringLiteral("盒"), 1}, {QStringLiteral("D3"), QStringLiteral("盒"), 2}}),
                      path, QStringLiteral("1000"));
    // Taken from the table itself, as the state that every failed attempt has to restore.
    const QStringList before = column(c, QStringLiteral("SELECT MediID, UnitID, SalePrice FROM MediPriceInfo ORDER BY MediID"));
    // The empty key replaces the whole table and the other one just the drugs in the file; both
    // have to undo their clear.
    for (const QString &key : {QString(), QStringLiteral("MediID")}) {
        // DbError and not FileError: the file is in order, and it is the table's key that refuses
        // the second D3.
        QVERIFY_THROWS_EXCEPTION(DbError, ReplaceFromFile(c, path, QStringLiteral("MediPriceInfo"), key, ReplayKind::Download, 0));
        QVERIFY(!c.inTransaction());
        QCOMPARE(column(c, QStringLiteral("SELECT MediID, UnitID, SalePrice FROM MediPriceInfo ORDER BY MediID")), before);
        QVERIFY(QFile::exists(path));
        // The file is still complete, so the replay can be tried again.
        QCOMPARE(ReadExchangeFile(path).rows.size(), 2);
    }
}

void TestExchangeFile::replaceInsideCallersTransaction()
{
    Connection &c = conn();
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES ('D1', '盒', 100)"));
    const QString path = filePath(acceptFolder(), QStringLiteral("MediPriceInfo"));
    WriteExchangeFile(rowSet({QStringLiteral("MediID"), QStringLiteral("UnitID"), QStringLiteral("SalePrice")},
                             {{QStringLiteral("D2"), QStringLiteral("盒"), 5}}),
                      path, QStringLiteral("1000"));
    // The caller's transaction decides: rolled back, the table is as it was
    // and the file is still there to be replayed.
    {
        // There is no commit, so leaving the block rolls the transaction back. The check inside it
        // sees the new row and the check after it the old one.
        Transaction t(c);
        // Joins the open transaction instead of committing by itself. It cannot know how that will
        // end, so it leaves the file in place.
        QCOMPARE(ReplaceFromFile(c, path, QStringLiteral("MediPriceInfo"), QString(), ReplayKind::Download, 0), 1);
        QCOMPARE(column(c, QStringLiteral("SELECT MediID FROM MediPriceInfo")), QStringList{QStringLiteral("D2")});
    }
    QCOMPARE(column(c, QStringLiteral("SELECT MediID FROM MediPriceInfo")), QStringList{QStringLiteral("D1")});
    QVERIFY(QFile::exists(path));
    // The same call without a surrounding transaction completes the replace and deletes the file.
    QCOMPARE(ReplaceFromFile(c, path, QStringLiteral("MediPriceInfo"), QString(), ReplayKind::Download, 0), 1);
    QCOMPARE(column(c, QStringLiteral("SELECT MediID FROM MediPriceInfo")), QStringList{QStringLiteral("D2")});
    QVERIFY(!QFile::exists(path));
}

void TestExchangeFile::downloadReplacesWaitingPriceChanges()
{
    Connection &c = conn();
    c.exec(QStringLiteral("INSERT INTO FdMediPrice_tmp (MediID, UnitID, SalePrice) VALUES ('D1', '盒', 1), ('D2', '盒', 2)"));
    const QString path = filePath(acceptFolder(), QStringLiteral("FdMediPrice_tmp"));
    WriteExchangeFile(rowSet({QStringLiteral("MediID"), QStringLiteral("UnitID"), QStringLiteral("SalePrice")},
                             {{QStringLiteral("D3"), QStringLiteral("盒"), 3}}),
                      path, QStringLiteral("1000"));
    // Called through ImportFileRows(), which does not clear the table first: D3 joins the two
    // changes already waiting.
    QCOMPARE(ImportFileRows(c, path, QStringLiteral("FdMediPrice_tmp"), ReplayKind::Download, 0), 1);
    QCOMPARE(column(c, QStringLiteral("SELECT MediID, SalePrice FROM FdMediPrice_tmp ORDER BY MediID")),
             (QStringList{QStringLiteral("D1|1"), QStringLiteral("D2|2"), QStringLiteral("D3|3")}));
    // A newer change of a drug and unit replaces the waiting one; the others wait on.
    WriteExchangeFile(rowSet({QStringLiteral("MediID"), QStringLiteral("UnitID"), QStringLiteral("SalePrice")},
                             {{QStringLiteral("D1"), QStringLiteral("盒"), 7}, {QStringLiteral("D1"), QStringLiteral("瓶"), 8}}),
                      path, QStringLiteral("1000"));
    // The waiting change for D1 in 盒 goes from 1 to 7, while 瓶 is a new unit of the same drug and
    // is added. Drug and unit together decide what is replaced.
    QCOMPARE(ImportFileRows(c, path, QStringLiteral("FdMediPrice_tmp"), ReplayKind::Download, 0), 2);
    QCOMPARE(column(c, QStringLiteral("SELECT MediID, UnitID, SalePrice FROM FdMediPrice_tmp ORDER BY MediID, SalePrice")),
             (QStringList{QStringLiteral("D1|盒|7"), QStringLiteral("D1|瓶|8"), QStringLiteral("D2|盒|2"),
                          QStringLiteral("D3|盒|3")}));
    WriteExchangeFile(rowSet({QStringLiteral("MediID"), QStringLiteral("UnitID"), QStringLiteral("SalePrice")},
                             {{QStringLiteral("D3"), QStringLiteral("盒"), 3}}),
                      path, QStringLiteral("1000"));
    // Another kind adds to what waits.
    QCOMPARE(ImportFileRows(c, path, QStringLiteral("FdMediPrice_tmp"), ReplayKind::Pull, 0), 1);
    // Four rows waited and one was added. D3 in 盒 is now present twice, so it is the download that
    // replaces the older change and not a key of the table.
    QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM FdMediPrice_tmp")), 5);
}

void TestExchangeFile::emptyFileChangesNothing()
{
    Connection &c = conn();
    c.exec(QStringLiteral("INSERT INTO FdMediPrice_tmp (MediID, UnitID, SalePrice) VALUES ('D1', '盒', 1)"));
    addDrug(c, QStringLiteral("D1"), QStringLiteral("甲"), 1, 1, 1);
    // Covers the table with special treatment in a download as well as an ordinary one.
    for (const QString &table : {QStringLiteral("FdMediPrice_tmp"), QStringLiteral("MediInfo")}) {
        const QString path = filePath(acceptFolder(), table);
        // The query yields columns but no rows, which gives a valid file with nothing in it.
        WriteExchangeFile(c.query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table)), path, QStringLiteral("1000"));
        // The empty key asks for a replace of the whole table. With no rows to put in its place
        // the table is not cleared, so the row inserted above is still there.
        QCOMPARE(ReplaceFromFile(c, path, table, QString(), ReplayKind::Download, 0), 0);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), 1);
    }
}

void TestExchangeFile::clearRemoteRowsOfOneStore()
{
    Connection &c = conn();
    for (const char *store : {"1001", "1002"})
        c.exec(QStringLiteral("INSERT INTO FdRwMang (FdID, MediID, StartTime, EndTime) VALUES (?, 'D1', ?, ?)"),
               {QLatin1String(store), QDate(2026, 1, 1), QDate(2026, 1, 31)});
    {
        // The clear runs inside a transaction of the caller, who has to commit it.
        Transaction t(c);
        ClearRemoteRows(c, QStringLiteral("FdRwMang"), QStringLiteral("1001"));
        t.commit();
    }
    QCOMPARE(column(c, QStringLiteral("SELECT FdID FROM FdRwMang")), QStringList{QStringLiteral("1002")});
    // A store id is a value, never part of the statement.
    ClearRemoteRows(c, QStringLiteral("FdRwMang"), QStringLiteral("1' OR '1'='1"));
    // The quoted text matches no store, so the row of 1002 is still there.
    QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM FdRwMang")), 1);
}

void TestExchangeFile::fileFromAnEmbeddedStore()
{
    // A store on the embedded engine reads dates back as text and numbers as
    // integers; the store under test takes them in its own types.
    Connection src(QStringLiteral("embedded-source"));
    // Just server and database are filled in; this source store needs no user or password.
    ConnValues v;
    v.server = QStringLiteral(".");
    v.database = QStringLiteral("xchgsource");
    QString err;
    QVERIFY2(src.open(v, &err), qPrintable(err));
    // The source table is created by hand with the columns the file needs, among them FdID, which
    // no row fills.
    src.execScript(QStringLiteral("CREATE TABLE DeductMedi (MediID VARCHAR(20) NOT NULL, StartTime DATE NOT NULL, "
                                  "EndTime DATE, DeductMoney BIGINT NOT NULL DEFAULT 0, FdID VARCHAR(10));"));
    src.exec(QStringLiteral("INSERT INTO DeductMedi (MediID, StartTime, EndTime, DeductMoney) VALUES ('D1', ?, NULL, 1), ('D2', ?, ?, 25000)"),
             {QDate(2026, 3, 1), QDate(2026, 4, 1), QDate(2026, 4, 30)});
    const QString path = filePath(acceptFolder(), QStringLiteral("DeductMedi"));
    WriteExchangeFile(src.query(QStringLiteral("SELECT * FROM DeductMedi ORDER BY MediID")), path, QStringLiteral("1000"));
    // The file holds everything the replay needs, so the source can be closed before it.
    src.close();
    Connection &c = conn();
    QCOMPARE(ReplaceFromFile(c, path, QStringLiteral("DeductMedi"), QString(), ReplayKind::Download, 0), 2);
    // The missing end date and the unfilled FdID must come through as NULL, and the amount 25000
    // unchanged.
    QCOMPARE(column(c, QStringLiteral("SELECT MediID, StartTime, EndTime, DeductMoney, FdID FROM DeductMedi ORDER BY MediID")),
             (QStringList{QStringLiteral("D1|2026-03-01|<NULL>|1|<NULL>"),
                          QStringLiteral("D2|2026-04-01|2026-04-30|25000|<NULL>")}));
    // Only D1, starting on 2026-03-01, lies before this day. The comparison is done by the
    // database with a bound date, so the stored values must behave as dates there and not just
    // look like them.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DeductMedi WHERE StartTime < ?"), {QDate(2026, 3, 2)}).toInt(), 1);
}

void TestExchangeFile::laterBatchRefusedLeavesNothing_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("because");
    // The ids run from 0 to 1199, so 1199 is the last row. The new value is an ordinary text, and
    // only the checksum over the whole file can show that it is wrong.
    QTest::newRow("checksum, added") << "UPDATE rows SET c1 = 'x' WHERE c0 = 1199" << false << "校验和不符";
    QTest::newRow("checksum, replaced") << "UPDATE rows SET c1 = 'x' WHERE c0 = 1199" << true << "校验和不符";
    // Doubles the rows to 2400. The copies get ids from 5000 upwards, so it is the count in the
    // header that stops them and not a repeated key.
    QTest::newRow("more rows, replaced") << "INSERT INTO rows SELECT c0 + 5000, c1, c2 FROM rows" << true
                                         << "行数多于文件头的1200";
    // Column c2 is the Amount, and a word cannot be read as a number. This fails at the value
    // itself, before the end of the file is reached.
    QTest::newRow("a damaged last value") << "UPDATE rows SET c2 = 'twelve' WHERE c0 = 1199" << false << "值已损坏";
}

// The rows go in a batch at a time as they are read: a file refused after
// its first batches went in (a checksum or count known only at the end, a
// bad value far down) leaves the table exactly as it was, the rows it
// replaces included, and the file in place.
void TestExchangeFile::laterBatchRefusedLeavesNothing()
{
    QFETCH(QString, damage);
    QFETCH(bool, replace);
    QFETCH(QString, because);
    Connection &c = conn();
    makeProbe(c);
    // The ids lie outside those of the file, so the two rows cannot collide with it and can be
    // recognised afterwards.
    c.exec(QStringLiteral("INSERT INTO XchgProbe (Id, Name, Amount) VALUES (9001, 'kept', 1), (9002, 'kept', 2)"));
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < 1200; ++i)
        rows << QVector<QVariant>{i, QStringLiteral("n%1").arg(i), qlonglong(i)};
    const QString path = filePath(acceptFolder(), Probe);
    WriteExchangeFile(rowSet({QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Amount")}, rows), path,
                      QStringLiteral("1000"));
    tamper(path, damage);
    // Counts the progress calls that report rows already inserted. The end call has the value 0
    // and is not counted.
    int batches = 0;
    const Progress seen = [&](const QString &, int value, int) {
        if (value > 0)
            ++batches;
    };
    try {
        if (replace)
            ReplaceFromFile(c, path, Probe, QString(), ReplayKind::Download, 0, QStringLiteral("x"), seen);
        else
            ImportFileRows(c, path, Probe, ReplayKind::Pull, 0, QStringLiteral("x"), seen);
        QFAIL("the damaged file was replayed");
    } catch (const FileError &e) {
        // The reason in the message is checked, so that a refusal on other grounds does not pass
        // for the one intended.
        QVERIFY2(e.text().contains(because), qPrintable(e.text()));
    }
    // If the file were refused before anything was inserted, the table would be unchanged without
    // any rollback, and the checks below would prove nothing.
    QVERIFY(batches >= 2);   // rows had gone in before the refusal
    QVERIFY(!c.inTransaction());
    // In the replace cases these two rows had been cleared and must be back; in the others they
    // had to survive next to rows that were taken out again.
    QCOMPARE(column(c, QStringLiteral("SELECT Id, Name FROM XchgProbe ORDER BY Id")),
             (QStringList{QStringLiteral("9001|kept"), QStringLiteral("9002|kept")}));
    QVERIFY(QFile::exists(path));
}

// No widgets are used, so this creates a QCoreApplication and the tests run without a display.
QTEST_GUILESS_MAIN(TestExchangeFile)
#include "tst_exchange_file.moc"
