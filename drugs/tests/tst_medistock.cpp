// A drug's stock as its master data changes: the switch to batch-number
// management with opening stock and sold-out batches, and deleting a drug, a
// warehouse or a packaging rule while another workstation books its first use.
#include "DbError.h"
#include "Procedures.h"
#include "StockBillsFixture.h"
#include "TestSupport.h"

#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace StockBillsFixture;

namespace {
// Drug 1003: 盒x10板x12[片] (120 片 a 盒), not batch-managed, no stock.
const QString Drug = QStringLiteral("1003");

// Goes through the stored procedure rather than a plain INSERT, so that Stock moves together with
// StockInit; the tests compare the two afterwards. Price is per the given unit: 10 HE at 2 amounts
// to 20, 60 PI at 0.25 to 15. A refusal arrives as a DbError.
void initEdit(const QString &room, const QString &batch, const QString &date, const QString &unit, const char *price,
              const char *qty)
{
    Procedures::call(conn(), QStringLiteral("hsp_StockInitEdit"),
                     {room, Drug, batch, date, unit, QVariant::fromValue(m(price)), QVariant::fromValue(m(qty)),
                      QStringLiteral("0002"), 1});
}

// Flattens a result into one string per row, cells joined by blanks, so a whole table state
// compares in one QCOMPARE. The sql must hold exactly one placeholder, which is bound to Drug.
QStringList rows(const QString &sql)
{
    QStringList out;
    const RowSet rs = conn().query(sql, {Drug});
    for (int r = 0; r < rs.count(); ++r) {
        QStringList cells;
        for (int c = 0; c < rs.columns().size(); ++c) {
            const QVariant v = rs.value(r, c);
            // Dates are put in ISO form, other values cut to ten characters and stripped of
            // padding; an expected value longer than that could never match.
            cells << (v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString().left(10).trimmed());
        }
        out << cells.join(QLatin1Char(' '));
    }
    return out;
}

// The opening quantity of a warehouse in 片.
Money openingPieces(const QString &room)
{
    const RowSet rs = conn().query(QStringLiteral("SELECT UnitID, Quantity FROM StockInit WHERE StockID = ? AND MediID = ?"),
                                   {room, Drug});
    Money sum;
    for (int r = 0; r < rs.count(); ++r) {
        const QString unit = rs.text(r, QStringLiteral("UnitID")).trimmed();
        // HE counts 120, BA 12 and any other unit 1, so 5 HE and 60 PI give 660.
        const Money per = unit == QLatin1String("HE") ? m("120") : unit == QLatin1String("BA") ? m("12") : m("1");
        sum += Money::fromStored(rs.value(r, 1)) * per;
    }
    return sum;
}

// The sum is already in the smallest unit, so it compares directly with openingPieces. COALESCE
// turns the NULL sum of a warehouse without rows into zero.
Money stockPieces(const QString &room)
{
    return Money::fromStored(conn().scalar(
        QStringLiteral("SELECT COALESCE(SUM(MinConvert), 0) FROM Stock WHERE StockID = ? AND MediID = ?"), {room, Drug}));
}

// Runs `work` on a connection of its own in a thread of its own, as another
// workstation; its DbError text, if any, is kept.
class Workstation {
public:
    // The thread starts inside the initialiser list and may finish before the constructor returns.
    // It captures this, so the object must stay where it was built until join; the connection
    // values and the work are copied into the thread.
    Workstation(const ConnValues &values, std::function<void(Connection &)> work)
        : m_thread([this, values, work] {
              try {
                  Connection c(QStringLiteral("workstation"));
                  // A failed open is turned into a DbError so that join reports it like any other
                  // failure.
                  if (!c.open(values))
                      throw DbError(QStringLiteral("no connection"));
                  Transaction t(c);
                  work(c);
                  // Reached only if the work did not throw; locks it took are held until here.
                  t.commit();
              } catch (const DbError &e) {
                  m_error = e.text();
              }
          })
    {
    }
    // Must be called once before the object is destroyed, since destroying a joinable std::thread
    // ends the process. The error text is read only after the thread has ended, so it needs no
    // lock.
    QString join()
    {
        m_thread.join();
        return m_error;
    }

private:
    // Declared before the thread because members are built in declaration order: the thread may
    // write the error at once.
    QString m_error;
    std::thread m_thread;
};
}

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data; init and cleanup run around every data row.
class TestMediStock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void batchSwitchMergesOpeningStock_data();
    void batchSwitchMergesOpeningStock();
    void batchSwitchKeepsTheExpiryOfHeldStock_data();
    void batchSwitchKeepsTheExpiryOfHeldStock();
    void deleteAndFirstUseSerialise_data();
    void deleteAndFirstUseSerialise();

private:
    std::unique_ptr<TestStore> m_store;
};

// Each data row gets a newly seeded store, so stock booked by one row never counts in the next.
void TestMediStock::init()
{
    m_store = std::make_unique<TestStore>();
    seed(conn());
}

void TestMediStock::cleanup()
{
    m_store.reset();
}

// Opening stock B1 10 盒 + B2 20 盒 in room 01, and 5 盒 + 60 片 in room 02,
// switched to batch-number management; then the opening stock is changed.
void TestMediStock::batchSwitchMergesOpeningStock_data()
{
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("onHand");   // room 01, 盒
    QTest::newRow("merged row corrected") << false << "1" << "25" << "" << "25";
    QTest::newRow("merged row deleted") << true << "1" << "" << "" << "0";
    // A batch number from before the switch is taken as a new batch beside the merged one: 30 + 5
    // = 35.
    QTest::newRow("old batch entered anew") << false << "B1" << "5" << "" << "35";
    QTest::newRow("old batch deleted") << true << "B1" << "" << "期初库存中没有此药品信息。" << "30";
}

void TestMediStock::batchSwitchMergesOpeningStock()
{
    QFETCH(bool, remove);
    QFETCH(QString, batch);
    QFETCH(QString, boxes);
    QFETCH(QString, refusal);
    QFETCH(QString, onHand);
    const QString r1 = QStringLiteral("01"), r2 = QStringLiteral("02");
    // In room 01 the second batch expires first, so taking the first row's date would show. Room
    // 02 mixes HE and PI, which forces the merged row into the smaller unit.
    initEdit(r1, QStringLiteral("B1"), QStringLiteral("2028-01-31"), QStringLiteral("HE"), "2", "10");
    initEdit(r1, QStringLiteral("B2"), QStringLiteral("2027-06-30"), QStringLiteral("HE"), "2.3", "20");
    initEdit(r2, QStringLiteral("B3"), QStringLiteral("2027-01-31"), QStringLiteral("HE"), "2", "5");
    initEdit(r2, QStringLiteral("B4"), QStringLiteral("2026-01-31"), QStringLiteral("PI"), "0.25", "60");

    Procedures::call(conn(), QStringLiteral("Hsp_MediBatchSale"), {Drug});
    // Amounts 20 + 46 over 30 盒; 10 + 15 over 660 片 in the smallest unit.
    QCOMPARE(rows(QStringLiteral("SELECT StockID, BatchNo, UsefulDate, UnitID, Price, Quantity FROM StockInit "
                                 "WHERE MediID = ? ORDER BY StockID")),
             (QStringList{"01 1 2027-06-30 HE 22000 300000", "02 1 2026-01-31 PI 379 6600000"}));
    QCOMPARE(rows(QStringLiteral("SELECT StockID, BatchNo, MinConvert FROM Stock WHERE MediID = ? ORDER BY StockID")),
             (QStringList{"01 1 36000000", "02 1 6600000"}));

    try {
        if (remove)
            Procedures::call(conn(), QStringLiteral("hsp_StockInitDel"), {r1, Drug, batch, QStringLiteral("0002")});
        else
            initEdit(r1, batch, QStringLiteral("2028-01-31"), QStringLiteral("HE"), "2", boxes.toLatin1().constData());
        // Getting here means nothing was refused, so a row that expects a refusal fails at this
        // point.
        QCOMPARE(refusal, QString());
    } catch (const DbError &e) {
        QCOMPARE(e.text(), refusal);
    }
    QCOMPARE(stockPieces(r1), m(onHand.toLatin1().constData()) * m("120"));
    // Nothing was sold, so opening stock and stock on hand must agree after the change as well.
    QCOMPARE(openingPieces(r1), stockPieces(r1));
    QCOMPARE(stockPieces(r2), m("660"));
    QVERIFY(!conn().scalar(QStringLiteral("SELECT MediID FROM Stock WHERE MinConvert < 0")).isValid());
}

void TestMediStock::batchSwitchKeepsTheExpiryOfHeldStock_data()
{
    QTest::addColumn<QString>("freshLeft");   // 片 left of the batch expiring 2029-06-30
    QTest::addColumn<QString>("useful");
    QTest::newRow("fresh stock beside a sold-out batch") << "100" << "2029-06-30";
    QTest::newRow("both sold out") << "0" << "2024-01-01";
}

// A sold-out batch must not lend its expiry to the merged row while another batch still has stock;
// with nothing left, the earliest date stays.
void TestMediStock::batchSwitchKeepsTheExpiryOfHeldStock()
{
    QFETCH(QString, freshLeft);
    QFETCH(QString, useful);
    {
        Transaction t(conn());
        StockLedger l(conn());
        const auto line = [](const char *batch, const QDate &d, const char *qty) {
            return StockLine{QStringLiteral("01"), Drug, QString::fromLatin1(batch), d, m(qty), QString(),
                             StockLedgerTypes::UnitLevel::Min};
        };
        l.add(line("F1", QDate(2029, 6, 30), "100"));
        l.add(line("OLD", QDate(2024, 1, 1), "10"));
        // Takes pass no date, so the batch number has to be enough. OLD ends at zero: 10 in, 10
        // out.
        QVERIFY(l.take(line("OLD", QDate(), "10"), StockLedger::NegativeStock::Refuse).ok);
        const Money sold = m("100") - m(freshLeft.toLatin1().constData());
        // With 100 left nothing was sold and the take is skipped; with 0 left all 100 go.
        if (!sold.isZero())
            QVERIFY(l.take(StockLine{QStringLiteral("01"), Drug, QStringLiteral("F1"), QDate(), sold, QString(),
                                     StockLedgerTypes::UnitLevel::Min},
                           StockLedger::NegativeStock::Refuse)
                        .ok);
        t.commit();
    }
    Procedures::call(conn(), QStringLiteral("Hsp_MediBatchSale"), {Drug});
    // Comparing with a one-element list also proves that both batches became a single row.
    QCOMPARE(rows(QStringLiteral("SELECT BatchNo, usefuldate FROM Stock WHERE MediID = ?")),
             QStringList{QStringLiteral("1 ") + useful});
}

// A delete at one workstation and the first booking that names the same drug,
// warehouse or packaging rule at another, in either order: the later one sees
// the earlier, and no row ever names a master that is gone.
void TestMediStock::deleteAndFirstUseSerialise_data()
{
    QTest::addColumn<QString>("master");
    QTest::addColumn<bool>("deleteFirst");
    for (const char *master : {"drug", "warehouse", "rule"}) {
        QTest::addRow("%s deleted first", master) << master << true;
        QTest::addRow("%s used first", master) << master << false;
    }
}

void TestMediStock::deleteAndFirstUseSerialise()
{
    QFETCH(QString, master);
    QFETCH(bool, deleteFirst);
    // Both masters are inserted for every data row, before either side opens its transaction, so
    // both workstations find them.
    conn().exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('03', '新库', 0)"));
    conn().exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES ('R9', '[瓶]', '')"));

    struct Case {
        QString deleteProc, key, usesSql;
        std::function<void(Connection &)> use;
    };
    // Room and drug are captured by value because the returned function runs after this call has
    // ended, possibly in another thread.
    const auto stockOf = [](const QString &room, const QString &drug) {
        return [room, drug](Connection &c) {
            StockLedger(c).add(StockLine{room, drug, QStringLiteral("B9"), QDate(2029, 1, 31), m("2"), QStringLiteral("HE"),
                                         StockLedgerTypes::UnitLevel::Base});
        };
    };
    const auto newDrugPackedBy = [](Connection &c) {
        // Arguments go by position: all 40 start as null strings and four are filled, index 11
        // naming the rule R9 that the delete competes for.
        QVariantList args(40, QString());
        args[0] = QStringLiteral("9001");
        args[1] = QStringLiteral("新药");
        args[11] = QStringLiteral("R9");
        args[16] = 1;
        Procedures::call(c, QStringLiteral("Hsp_UpdateMediInfo"), args);
    };
    // Keys must match the master column of the data. One key per case serves both as the delete's
    // argument and in the count of rows using that master.
    const QMap<QString, Case> cases{
        {QStringLiteral("drug"), {QStringLiteral("Hsp_DeleteMediInfo"), Drug, QStringLiteral("SELECT COUNT(*) FROM Stock WHERE MediID = ?"), stockOf(QStringLiteral("01"), Drug)}},
        {QStringLiteral("warehouse"), {QStringLiteral("Lsp_DelStockList"), QStringLiteral("03"), QStringLiteral("SELECT COUNT(*) FROM Stock WHERE StockID = ?"), stockOf(QStringLiteral("03"), QStringLiteral("1001"))}},
        {QStringLiteral("rule"), {QStringLiteral("Lsp_DelConvertID"), QStringLiteral("R9"), QStringLiteral("SELECT COUNT(*) FROM MediInfo WHERE UnitConvertID = ?"), newDrugPackedBy}},
    };
    const Case k = cases.value(master);
    const ConnValues values = m_store->db.values();
    int deleted = -1;
    QString useError;
    if (deleteFirst) {
        auto t = std::make_unique<Transaction>(conn());
        deleted = Procedures::call(conn(), k.deleteProc, {k.key}).ret;
        Workstation other(values, k.use);
        // Committing before the other side is blocked would only test one after the other; the
        // wait makes the two transactions really overlap.
        waitForLockWaiters(conn(), 1);
        t->commit();
        useError = other.join();
        // Checked only after join: a failing QCOMPARE returns from the function, and the thread
        // must not be joinable by then.
        QCOMPARE(deleted, 0);
        QVERIFY2(!useError.isEmpty(), "the use of a deleted master went through");
    } else {
        // The use runs on a separate connection, which leaves conn() free to watch for the waiting
        // delete.
        Connection user(QStringLiteral("user"));
        QVERIFY(user.open(values));
        auto t = std::make_unique<Transaction>(user);
        k.use(user);
        // Written by the other thread and read after join; -1 remains if the delete never
        // returned.
        std::atomic<int> ret{-1};
        Workstation other(values, [&](Connection &c) { ret = Procedures::call(c, k.deleteProc, {k.key}).ret; });
        waitForLockWaiters(conn(), 1);
        t->commit();
        QCOMPARE(other.join(), QString());
        deleted = ret;
        // A delete that comes too late is refused by return code 1, not by an exception, hence the
        // empty error text above.
        QCOMPARE(deleted, 1);
    }
    // Whoever came first wins: no row uses the deleted master, or exactly the one booked here
    // does.
    QCOMPARE(conn().scalar(k.usesSql, {k.key}).toInt(), deleteFirst ? 0 : 1);
}

// The class with Q_OBJECT lives in this source file, so its generated moc code has to be included
// after it.
QTEST_MAIN(TestMediStock)
#include "tst_medistock.moc"
