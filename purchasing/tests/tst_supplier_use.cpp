// A supplier deleted at one workstation while another saves a bill naming
// it: whichever goes first, no bill is left naming a supplier that is gone.
#include "ReceiptFixture.h"
#include "TestSupport.h"

#include <QtTest>
#include <atomic>
#include <functional>
#include <thread>

namespace {
// The saved bill, the delete and both closing counts use this one supplier, so the two sides
// always contend for the same row.
const QString Ghs = QStringLiteral("G02");
const QDateTime When(QDate(2026, 3, 2), QTime(10, 0));

// Runs `work` in a transaction on a connection of its own, in a thread of
// its own, as another workstation; its refusal text, if any, is kept.
class Workstation {
public:
    // The thread copies values and work, but reaches m_error through this, so the object must stay
    // where it is until join() has returned.
    Workstation(const ConnValues &values, std::function<void(Connection &)> work)
        : m_thread([this, values, work] {
              try {
                  Connection c(QStringLiteral("workstation"));
                  if (!c.open(values))
                      throw DbError(QStringLiteral("no connection"));
                  // A DbError from work skips the commit, and one raised by the commit itself is
                  // kept as the refusal text too.
                  Transaction t(c);
                  work(c);
                  t.commit();
              } catch (const DbError &e) {
                  m_error = e.text();
              }
          })
    {
    }
    // Waits for the thread before reading m_error, so the text is complete and not read while
    // being written. A std::thread can be joined once only, hence one call per object.
    QString join()
    {
        m_thread.join();
        return m_error;
    }

private:
    QString m_error;
    // Declared after m_error because members are built in this order: the thread may write the
    // text as soon as it starts.
    std::thread m_thread;
};

// The table a bill lands in, for counting afterwards, paired with the call that saves it.
struct Bill {
    QString table;
    std::function<void(Connection &)> save;
};

Bill billOf(const QString &kind)
{
    if (kind == QLatin1String("order"))
        return {QStringLiteral("OrderForm"), [](Connection &c) {
                    Procedures::call(c, QStringLiteral("hsp_OrderFormAdd"),
                                     {QStringLiteral("DD202603020000011000"), Ghs, When, 0, QStringLiteral("0001"),
                                      QString(), 1, 0});
                }};
    if (kind == QLatin1String("receipt"))
        return {QStringLiteral("JHForm"), [](Connection &c) {
                    Procedures::call(c, QStringLiteral("hsp_JHFormAdd"),
                                     {QStringLiteral("JH202603020000011000"), QString(), Ghs, QString(), 0,
                                      QStringLiteral("0001"), QString(), 1, 0, When, QStringLiteral("1"), QString(),
                                      QStringLiteral("公司进货")});
                }};
    if (kind == QLatin1String("settlement"))
        return {QStringLiteral("JKForm"), [](Connection &c) {
                    Procedures::call(c, QStringLiteral("Hsp_JkFormadd"),
                                     {QStringLiteral("JK202603050000011000"), Ghs, 0, 0, 0, 0, QStringLiteral("0001"),
                                      QString(), 1, 0, When});
                }};
    // Reached by any kind not named above, which for the test's rows means "quote".
    return {QStringLiteral("GhsMediBj"), [](Connection &c) {
                Procedures::call(c, QStringLiteral("hsp_UpdateGHsMediBj"),
                                 {Ghs, QStringLiteral("D001"), QStringLiteral("HE"), ReceiptFixture::m("5").toStored()});
            }};
}
}

class TestSupplierUse : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row, so a supplier deleted in one row is there again for the next.
    void init()
    {
        m_store = std::make_unique<TestStore>();
        ReceiptFixture::seed(m_store->conn());
    }
    void cleanup() { m_store.reset(); }

    void deleteAndBillSerialise_data();
    void deleteAndBillSerialise();

private:
    std::unique_ptr<TestStore> m_store;
};

// Four kinds in two orders give eight rows.
void TestSupplierUse::deleteAndBillSerialise_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("deleteFirst");
    for (const char *kind : {"order", "receipt", "settlement", "quote"}) {
        QTest::addRow("%s, supplier deleted first", kind) << kind << true;
        QTest::addRow("%s saved first", kind) << kind << false;
    }
}

// The first side does its work and holds its transaction open, the second starts on another
// connection, and the first commits after the wait for one lock waiter. The loser then has to
// decide on the committed state.
void TestSupplierUse::deleteAndBillSerialise()
{
    QFETCH(QString, kind);
    QFETCH(bool, deleteFirst);
    Connection &c = m_store->conn();
    const Bill bill = billOf(kind);
    const ConnValues values = m_store->db.values();
    const QString del = QStringLiteral("Lsp_DelGHS");
    if (deleteFirst) {
        auto t = std::make_unique<Transaction>(c);
        QCOMPARE(Procedures::call(c, del, {Ghs}).ret, 0);
        Workstation other(values, bill.save);
        waitForLockWaiters(c, 1);
        t->commit();
        const QString error = other.join();
        // The late save must fail with a text saying the supplier does not exist.
        QVERIFY2(error.contains(QStringLiteral("不存在")), qPrintable(error));
    } else {
        Connection user(QStringLiteral("user"));
        QVERIFY(user.open(values));
        auto t = std::make_unique<Transaction>(user);
        bill.save(user);
        // Starts at -1, so the 1 expected below can only come from the delete's own return value.
        // It is atomic because the other thread writes it.
        std::atomic<int> ret{-1};
        Workstation other(values, [&](Connection &cc) { ret = Procedures::call(cc, del, {Ghs}).ret; });
        waitForLockWaiters(c, 1);
        t->commit();
        // The late delete is refused by its return code, not by a DbError, so the error text stays
        // empty.
        QCOMPARE(other.join(), QString());
        QCOMPARE(ret.load(), 1);
    }
    // Table names are the test's own.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE GHSID = ?").arg(bill.table), {Ghs}).toInt(),
             deleteFirst ? 0 : 1);
    // Supplier and bill stand or fall together: 0 and 0 after a delete that went first, 1 and 1
    // after a save that went first.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM GHS WHERE GHSID = ?"), {Ghs}).toInt(), deleteFirst ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestSupplierUse)
#include "tst_supplier_use.moc"
