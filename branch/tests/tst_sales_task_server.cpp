// The sales-task procedures against a store database: the overlap test
// (a task saved again is not its own overlap), the writer replacing a task
// of the same store, drug and start, the listing by period and drug filter,
// and the deletion by condition with its texts matched literally.
#include "DataEnv.h"
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "TestSupport.h"

#include <QDate>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

namespace {
// Turns an ISO date text into a date variant. An empty text gives an invalid date, which the "no
// end" row of writerRefuses_data() relies on to save a task without an end.
QVariant d(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}
// Only for literals that parse as an amount, because the result is dereferenced at once.
Money m(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}
}

// Qt Test runs the private slots as tests, except init() and cleanup(), which it calls around
// every data row, and the _data slots, which feed the test of the same name. Helpers must stay
// outside "private slots", or they would be taken for tests. Every row therefore starts from the
// store that init() builds, and no test sees tasks saved by another.
class TestSalesTaskServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void overlap_data();
    void overlap();
    void sameStartReplaced();
    void writerRefuses_data();
    void writerRefuses();
    void listing_data();
    void listing();
    void deletion_data();
    void deletion();
    void twoConnectionsOverlap();

private:
    // Valid only between init() and cleanup(), as m_store is null outside them.
    Connection &conn() { return m_store->conn(); }
    // Saves one task through the UpdateFdRw procedure. The arguments are positional: the amount
    // goes before the two dates and the quantity after them, so swapping the two would still
    // compile. The unit is always '01', the one that init() inserts.
    void save(const char *fd, const char *medi, const char *start, const char *end, const char *quantity = "10",
              const char *amount = "2.00")
    {
        DataEnv::instance().execute(QStringLiteral("UpdateFdRw"),
                                    {QString::fromLatin1(fd), QString::fromLatin1(medi), QStringLiteral("01"),
                                     QVariant::fromValue(m(amount)), d(start), d(end), QVariant::fromValue(m(quantity)),
                                     QStringLiteral("0001")});
    }
    // Returns the answer of the overlap procedure from its first row: the tests expect 100 for an
    // overlap and 0 for none.
    int tolvern(const char *fd, const char *medi, const char *start, const char *end)
    {
        const RowSet rs = DataEnv::instance().open(
            QStringLiteral("checkFdRw"),
            {QString::fromLatin1(fd), QString::fromLatin1(medi), d(start), d(end), QStringLiteral("0001")});
        return rs.value(0, QStringLiteral("tolvern")).toInt();
    }
    // "store medi start..end quantity amount" of every task, in order.
    QStringList tasks()
    {
        // The fixed order lets the tests compare whole lists. Columns are read by position below,
        // so the select list and the indexes have to change together.
        const RowSet rs = conn().query(QStringLiteral("SELECT FdID, MediID, StartTime, EndTime, Quantity, DeductMoney "
                                                      "FROM FdRwMang ORDER BY FdID, MediID, StartTime"));
        QStringList out;
        for (int r = 0; r < rs.count(); ++r)
            out << QStringLiteral("%1 %2 %3..%4 %5 %6")
                       .arg(rs.value(r, 0).toString(), rs.value(r, 1).toString(),
                            rs.value(r, 2).toDate().toString(Qt::ISODate), rs.value(r, 3).toDate().toString(Qt::ISODate),
                            Money::fromStored(rs.value(r, 4)).toString(3), Money::fromStored(rs.value(r, 5)).toString(2));
        return out;
    }
    // Rebuilt by init() for each data row and released by cleanup().
    std::unique_ptr<TestStore> m_store;
};

void TestSalesTaskServer::init()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('01', '盒')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName, ShortName) VALUES ('F1', '厂一', '厂一')"));
    // The codes in HelpWord2 all start with A, and only that of E holds a real percent sign. With
    // "A%" as a pattern all three drugs would match; taken literally, only E does. Cost 6 and sale
    // price 10 are the same for each drug, and listing() derives its expected sums from them.
    for (const auto &[id, name, help] : {std::tuple{"D", "感冒清热颗粒", "A1"}, std::tuple{"E", "阿莫西林胶囊", "A%1"},
                                         std::tuple{"F", "维生素C片", "AX1"}}) {
        c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, HelpWord2, FactID, DefaultUnit, BaseCostPrice) "
                              "VALUES (?, ?, ?, 'F1', '01', ?)"),
               {QString::fromLatin1(id), QString::fromUtf8(name), QString::fromLatin1(help), m("6").toStored()});
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES (?, '01', ?)"),
               {QString::fromLatin1(id), m("10").toStored()});
    }
}

void TestSalesTaskServer::cleanup()
{
    m_store.reset();
}

void TestSalesTaskServer::overlap_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("expected");
    QTest::newRow("crossing the end") << "1001" << "2024-01-15" << "2024-02-15" << 100;
    QTest::newRow("within") << "1001" << "2024-01-10" << "2024-01-20" << 100;
    QTest::newRow("around") << "1001" << "2023-12-01" << "2024-02-29" << 100;
    // Both ends of a period count as part of it: one shared day, January 31, is already an
    // overlap, while a start on February 1 in the row "the day after" is not.
    QTest::newRow("sharing the last day") << "1001" << "2024-01-31" << "2024-02-10" << 100;
    // An equal start alone does not make it the same task. With the end moved from January 31 to
    // February 10 it is reported, whereas the next row, with both dates equal, is not.
    QTest::newRow("same start, longer") << "1001" << "2024-01-01" << "2024-02-10" << 100;
    QTest::newRow("the task itself saved again") << "1001" << "2024-01-01" << "2024-01-31" << 0;
    QTest::newRow("the day after") << "1001" << "2024-02-01" << "2024-02-29" << 0;
    QTest::newRow("another store") << "1002" << "2024-01-15" << "2024-02-15" << 0;
}

void TestSalesTaskServer::overlap()
{
    QFETCH(QString, store);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, expected);
    save("1001", "D", "2024-01-01", "2024-01-31");
    save("1001", "E", "2024-02-01", "2024-02-29");   // another drug never counts
    // The temporary byte arrays live until the whole call expression ends, so the pointers passed
    // to tolvern() stay valid while it runs.
    QCOMPARE(tolvern(store.toLatin1().constData(), "D", start.toLatin1().constData(), end.toLatin1().constData()),
             expected);
}

void TestSalesTaskServer::sameStartReplaced()
{
    save("1001", "D", "2024-01-01", "2024-01-31");
    // Store, drug and start equal those of the first save, so that row takes the new end, quantity
    // and amount. The third save has another start and adds a row: three saves leave two tasks.
    save("1001", "D", "2024-01-01", "2024-01-20", "12.5", "3.00");
    save("1001", "D", "2024-02-01", "2024-02-29");
    QCOMPARE(tasks(), (QStringList{QStringLiteral("1001 D 2024-01-01..2024-01-20 12.500 3.00"),
                                   QStringLiteral("1001 D 2024-02-01..2024-02-29 10.000 2.00")}));
}

void TestSalesTaskServer::writerRefuses_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("error");
    QTest::newRow("quantity 0") << "0" << "2024-01-01" << "2024-01-31" << "是必须登记任务数量！";
    QTest::newRow("end before start") << "1" << "2024-01-31" << "2024-01-01" << "结束时间不能小于开始时间！";
    QTest::newRow("no end") << "1" << "2024-01-31" << "" << "必须登记结束时间！";
}

void TestSalesTaskServer::writerRefuses()
{
    QFETCH(QString, quantity);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, error);
    // Stays empty if save() does not throw, so a writer that accepts the task fails the comparison
    // with the message.
    QString got;
    try {
        save("1001", "D", start.toLatin1().constData(), end.toLatin1().constData(), quantity.toLatin1().constData());
    } catch (const DbError &e) {
        got = e.text();
    }
    QCOMPARE(got, error);
    // A refusal must also leave nothing behind, not just report the error.
    QVERIFY(tasks().isEmpty());
}

void TestSalesTaskServer::listing_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("medis");
    // Option 0 lists by store and period alone: the text "E" is passed but must not narrow the
    // result.
    QTest::newRow("all tasks of the period") << 0 << 1 << "E" << QStringList{"D", "E", "F"};
    QTest::newRow("drug text") << 1 << 1 << "感冒" << QStringList{"D"};
    QTest::newRow("wildcard typed is literal") << 1 << 2 << "A%" << QStringList{"E"};
    // As a pattern, an underscore would match any character and so list every drug; as plain text
    // it occurs in none of the names.
    QTest::newRow("underscore typed is literal") << 1 << 1 << "_" << QStringList{};
    // A lower-case "a" finds the codes A1, A%1 and AX1, so this filter ignores case.
    QTest::newRow("in-store code prefix") << 1 << 2 << "a" << QStringList{"D", "E", "F"};
}

void TestSalesTaskServer::listing()
{
    QFETCH(int, option);
    QFETCH(int, filter);
    QFETCH(QString, text);
    QFETCH(QStringList, medis);
    save("1001", "D", "2024-01-01", "2024-01-31", "10", "2.00");
    save("1001", "E", "2024-01-05", "2024-01-20");
    save("1001", "F", "2024-01-10", "2024-01-31");
    save("1001", "D", "2024-02-01", "2024-02-29");   // outside the period
    save("1002", "D", "2024-01-01", "2024-01-31");   // another store
    const RowSet rs = DataEnv::instance().open(QStringLiteral("BrowFdRw"),
                                               {option, QStringLiteral("1001"), d("2024-01-01"), d("2024-01-31"),
                                                filter, text});
    QStringList got;
    for (int r = 0; r < rs.count(); ++r)
        got << rs.text(r, QStringLiteral("mediid"));
    // The order of the listing is not under test. Duplicates still show: a task from February or
    // from store 1002 would add a second D and break the comparison.
    got.sort();
    QCOMPARE(got, medis);
    if (got.contains(QStringLiteral("D"))) {
        int r = 0;
        // Ends without a bound check because the list is known to contain D.
        while (rs.text(r, QStringLiteral("mediid")) != QLatin1String("D"))
            ++r;
        QCOMPARE(rs.text(r, QStringLiteral("unit")), QStringLiteral("01-盒"));
        QCOMPARE(rs.text(r, QStringLiteral("StartTime")), QStringLiteral("2024-01-01"));
        // Quantity 10 at cost 6 gives 60, and at sale price 10 gives 100. The 4 expected for
        // cjprice equals the difference per piece, 10 - 6.
        QCOMPARE(rs.value(r, QStringLiteral("costmoney")).value<Money>(), m("60"));
        QCOMPARE(rs.value(r, QStringLiteral("salemoney")).value<Money>(), m("100"));
        QCOMPARE(rs.value(r, QStringLiteral("cjprice")).value<Money>(), m("4"));
    }
}

void TestSalesTaskServer::deletion_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("left");
    // Option 0 here applies both the period and the text, unlike option 0 of the listing, which
    // ignores the text. Only the E task of store 1001 goes.
    QTest::newRow("in-store code with % deletes the literal match only")
        << 0 << 2 << "A%" << QStringList{"1001 D 2024-01-01..2024-01-31", "1001 D 2024-02-01..2024-02-29",
                                         "1001 F 2024-01-10..2024-01-31", "1002 E 2024-01-05..2024-01-20"};
    QTest::newRow("drug text within the period")
        << 0 << 1 << "感冒" << QStringList{"1001 D 2024-02-01..2024-02-29", "1001 E 2024-01-05..2024-01-20",
                                          "1001 F 2024-01-10..2024-01-31", "1002 E 2024-01-05..2024-01-20"};
    // Option 3 drops the period condition, so the February task of D is deleted along with the
    // January one, although the same dates are passed.
    QTest::newRow("no period with option 3")
        << 3 << 1 << "感冒" << QStringList{"1001 E 2024-01-05..2024-01-20", "1001 F 2024-01-10..2024-01-31",
                                          "1002 E 2024-01-05..2024-01-20"};
    // If the text became part of the SQL, its condition would hold for every row. All five tasks
    // must remain.
    QTest::newRow("a quote is text") << 0 << 1 << "' OR 1=1 --" << QStringList{"1001 D 2024-01-01..2024-01-31",
                                                                              "1001 D 2024-02-01..2024-02-29",
                                                                              "1001 E 2024-01-05..2024-01-20",
                                                                              "1001 F 2024-01-10..2024-01-31",
                                                                              "1002 E 2024-01-05..2024-01-20"};
}

void TestSalesTaskServer::deletion()
{
    QFETCH(int, option);
    QFETCH(int, filter);
    QFETCH(QString, text);
    QFETCH(QStringList, left);
    save("1001", "D", "2024-01-01", "2024-01-31");
    save("1001", "D", "2024-02-01", "2024-02-29");
    save("1001", "E", "2024-01-05", "2024-01-20");
    save("1001", "F", "2024-01-10", "2024-01-31");
    save("1002", "E", "2024-01-05", "2024-01-20");
    DataEnv::instance().execute(QStringLiteral("ClearFdRw"), {option, QStringLiteral("1001"), d("2024-01-01"),
                                                              d("2024-01-31"), filter, text});
    QStringList got;
    for (const QString &t : tasks())
        got << t.section(QLatin1Char(' '), 0, 2);
    QCOMPARE(got, left);
}

// Two workstations saving overlapping tasks of one store and drug at once,
// each testing and writing in its own transaction: one is refused.
void TestSalesTaskServer::twoConnectionsOverlap()
{
    conn().exec(QStringLiteral("DELETE FROM FdInfo WHERE FdID = '1001'"));
    conn().exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1001', '一分店', 0, 0)"));
    std::atomic<int> ok{0}, refused{0}, ready{0};
    auto worker = [&](const char *start, const char *end) {
        // Each thread opens a connection of its own, named after its start date, so the two names
        // differ.
        Connection c(QStringLiteral("task") + QString::fromLatin1(start));
        if (!c.open(m_store->db.values()))
            return;
        ++ready;
        // Holds each thread until both connections are open, so that the transactions begin at
        // nearly the same time.
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            Transaction t(c);
            const ProcResult r = Procedures::call(c, QStringLiteral("psp_checkFdRw"),
                                                  {QStringLiteral("1001"), QStringLiteral("D"), d(start), d(end),
                                                   QStringLiteral("0001")});
            // The loser may be refused in two ways: its test already sees the other task, or the
            // database raises an error that the catch below counts. Here the transaction is left
            // without a commit.
            if (r.rows.value(0, 0).toInt() == 100) {
                ++refused;
            } else {
                // Widens the gap between test and write, giving the other thread time to run its
                // own test before this task is stored.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                Procedures::call(c, QStringLiteral("hsp_UpdateFdRw"),
                                 {QStringLiteral("1001"), QStringLiteral("D"), QStringLiteral("01"),
                                  QVariant::fromValue(m("1")), d(start), d(end), QVariant::fromValue(m("5")),
                                  QStringLiteral("0001")});
                t.commit();
                // Counted only after the commit has returned; a commit that throws DbError is
                // counted as refused instead.
                ++ok;
            }
        } catch (const DbError &) {
            ++refused;
        }
        c.close();
    };
    // The periods share January 15 to 31 but start on different days. The writer replaces only a
    // task with the same start, so if both were saved, two rows would remain and the final count
    // would show it.
    std::thread a(worker, "2024-01-01", "2024-01-31"), b(worker, "2024-01-15", "2024-02-15");
    a.join();
    b.join();
    // Compared only after both joins: QCOMPARE returns from the function on failure, and
    // destroying a thread that has not been joined ends the program.
    QCOMPARE(ok.load(), 1);
    QCOMPARE(refused.load(), 1);
    QCOMPARE(tasks().size(), 1);
}

QTEST_MAIN(TestSalesTaskServer)
#include "tst_sales_task_server.moc"
