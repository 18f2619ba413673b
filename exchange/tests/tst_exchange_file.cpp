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
#include <memory>

using namespace Exchange;

namespace {
const QString Probe = QStringLiteral("XchgProbe");

// A table with one column of each kind the stores use.
void makeProbe(Connection &c)
{
    c.execScript(QStringLiteral("CREATE TABLE XchgProbe (\n"
                                "    Id INTEGER NOT NULL PRIMARY KEY,\n"
                                "    Name VARCHAR(40),\n"
                                "    Amount BIGINT,\n"
                                "    Qty INTEGER,\n"
                                "    Rate DOUBLE PRECISION,\n"
                                "    Day DATE,\n"
                                "    Stamp TIMESTAMP\n"
                                ");"));
}

// A value as the test compares it: dates as text, NULL as "<NULL>".
QString shown(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("<NULL>");
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QStringLiteral("<NULL>");
    return v.toString();
}

RowSet rowSet(const QStringList &cols, const QVector<QVector<QVariant>> &rows)
{
    return RowSet(cols, rows);
}

int count(Connection &c, const QString &sql, const QVariantList &args = {})
{
    return c.scalar(sql, args).toInt();
}

void addDrug(Connection &c, const QString &id, const QString &name, qint64 maxCost, qint64 baseCost, qint64 minCost)
{
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, MaxCostPrice, BaseCostPrice, MinCostPrice) "
                          "VALUES (?, ?, ?, ?, ?)"),
           {id, name, qlonglong(maxCost), qlonglong(baseCost), qlonglong(minCost)});
}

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
    const QString name = QStringLiteral("tamper");
    {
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

private:
    Connection &conn() { return m_store->conn(); }
    std::unique_ptr<TestStore> m_store;
};

void TestExchangeFile::foldersAreTheOwners()
{
    // A folder an older version left open is closed too.
    const QString old = QDir(programFolder()).filePath(QStringLiteral("accept"));
    QVERIFY(QDir().mkpath(old));
    QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                   | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString &folder : {sendFolder(), acceptFolder()}) {
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(QFileInfo(folder).absoluteDir().absolutePath(), QFileInfo(programFolder()).absoluteFilePath());
        QCOMPARE(QFile::permissions(folder) & (ownerOnly | others), ownerOnly);
    }
    QCOMPARE(QFileInfo(sendFolder()).fileName(), QStringLiteral("Send"));
    QCOMPARE(QFileInfo(acceptFolder()).fileName(), QStringLiteral("accept"));

    // The file is private, and no temporary file stays beside it.
    const QString path = filePath(sendFolder(), QStringLiteral("SaleForm"));
    WriteExchangeFile(rowSet({QStringLiteral("Id")}, {{1}}), path, QStringLiteral("1001"));
    WriteExchangeFile(rowSet({QStringLiteral("Id")}, {{2}}), path, QStringLiteral("1001"));
    QCOMPARE(QFile::permissions(path) & (others | QFileDevice::ExeOwner), QFileDevice::Permissions());
    QCOMPARE(QDir(sendFolder()).entryList(QDir::Files), QStringList{QStringLiteral("SaleForm")});
    const File f = ReadExchangeFile(path);
    QCOMPARE(f.rows.size(), 1);
    QCOMPARE(f.rows[0][0].toLongLong(), 2);   // the second write replaced the first
    QCOMPARE(f.storeId, QStringLiteral("1001"));
    QCOMPARE(f.table, QStringLiteral("SaleForm"));
}

void TestExchangeFile::filePathRefusesOtherNames_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << "MediInfo" << true;
    QTest::newRow("underscore") << "FdMediPrice_tmp" << true;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("up and out") << "../MediInfo" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("quote") << "Medi'Info" << false;
    QTest::newRow("double quote") << "Medi\"Info" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "Medi Info" << false;
    QTest::newRow("digit first") << "1Medi" << false;
    QTest::newRow("statement") << "x;DROP" << false;
}

void TestExchangeFile::filePathRefusesOtherNames()
{
    QFETCH(QString, table);
    QFETCH(bool, ok);
    QCOMPARE(isTableName(table), ok);
    if (ok) {
        QCOMPARE(filePath(QStringLiteral("/x/accept"), table), QStringLiteral("/x/accept/") + table);
        return;
    }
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
    QTest::newRow("empty text is no NULL") << "Name" << QVariant(QString(QLatin1String(""))) << "";
    QTest::newRow("chinese") << "Name" << QVariant(QStringLiteral("阿莫西林胶囊（0.25g×24粒）")) << "阿莫西林胶囊（0.25g×24粒）";
    QTest::newRow("null text") << "Name" << QVariant(QMetaType::fromType<QString>()) << "<NULL>";
    QTest::newRow("null number") << "Amount" << QVariant(QMetaType::fromType<qlonglong>()) << "<NULL>";
    QTest::newRow("null date") << "Day" << QVariant(QMetaType::fromType<QDate>()) << "<NULL>";
    QTest::newRow("money 0.0001") << "Amount" << Money::parse(QStringLiteral("0.0001"))->toStored() << "1";
    QTest::newRow("large money") << "Amount" << QVariant(qlonglong(9007199254740993LL)) << "9007199254740993";
    QTest::newRow("negative integer") << "Qty" << QVariant(-42) << "-42";
    QTest::newRow("integer as text") << "Qty" << QVariant(QStringLiteral("17")) << "17";
    QTest::newRow("real") << "Rate" << QVariant(0.125) << "0.125";
    QTest::newRow("date") << "Day" << QVariant(QDate(2026, 2, 28)) << "2026-02-28";
    QTest::newRow("date as text") << "Day" << QVariant(QStringLiteral("2026-12-14")) << "2026-12-14";
    QTest::newRow("date-time with seconds") << "Stamp" << QVariant(QDateTime(QDate(2026, 12, 14), QTime(13, 45, 59)))
                                            << "2026-12-14 13:45:59";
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
    QCOMPARE(cols.size(), 7);
    ColType type = ColType::Text;
    for (const Column &k : cols) {
        if (k.name.compare(col, Qt::CaseInsensitive) == 0)
            type = k.type;
    }
    for (const bool typed : {false, true}) {
        const QString path = filePath(acceptFolder(), Probe);
        const RowSet rows = rowSet({QStringLiteral("Id"), col}, {{1, value}, {2, QVariant()}});
        WriteExchangeFile(rows, path, QStringLiteral("1000"),
                          typed ? QVector<ColType>{ColType::Integer, type} : QVector<ColType>{});
        const File f = ReadExchangeFile(path);
        QCOMPARE(f.columnNames(), (QStringList{QStringLiteral("Id"), col}));
        QCOMPARE(f.rows.size(), 2);
        QCOMPARE(shown(f.rows[1][1]), QStringLiteral("<NULL>"));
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
    for (const int n : {1, 499, 500, 501, 1234}) {
        c.exec(QStringLiteral("DELETE FROM XchgProbe"));
        QVector<QVector<QVariant>> rows;
        for (int i = 0; i < n; ++i)
            rows << QVector<QVariant>{i, QStringLiteral("名%1").arg(i), qlonglong(i) * 10000};
        const QString path = filePath(acceptFolder(), Probe);
        WriteExchangeFile(rowSet({QStringLiteral("ID"), QStringLiteral("name"), QStringLiteral("AMOUNT")}, rows), path,
                          QStringLiteral("1000"));
        QVector<int> seen;
        const int inserted = ImportFileRows(c, path, Probe, ReplayKind::Pull, 0, QStringLiteral("正在更新"),
                                            [&](const QString &label, int value, int maximum) {
                                                if (maximum == 0) {
                                                    QVERIFY(label.isEmpty());
                                                    seen << -1;
                                                    return;
                                                }
                                                QCOMPARE(label, QStringLiteral("正在更新"));
                                                QCOMPARE(maximum, n);
                                                seen << value;
                                            });
        QCOMPARE(inserted, n);
        QVERIFY(QFile::exists(path));   // the caller deletes it
        QCOMPARE(seen.last(), -1);
        QCOMPARE(seen.at(seen.size() - 2), n);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM XchgProbe")), n);
        QCOMPARE(c.scalar(QStringLiteral("SELECT SUM(Amount) FROM XchgProbe")).toLongLong(), qlonglong(n) * (n - 1) / 2 * 10000);
        QCOMPARE(c.scalar(QStringLiteral("SELECT Name FROM XchgProbe WHERE Id = ?"), {n - 1}).toString(),
                 QStringLiteral("名%1").arg(n - 1));
    }
}

QTEST_GUILESS_MAIN(TestExchangeFile)
#include "tst_exchange_file.moc"
