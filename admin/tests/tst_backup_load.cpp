// A backup taken while another workstation confirms sales, each audited
// before its commit and recorded after it, as the retail counter does:
// restored, its stock, bills and audit counters agree.
#include "AuditProbe.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "RetailFixture.h"
#include "RetailSale.h"
#include "StoreBackup.h"
#include "TestSupport.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {
const QString Drug = QStringLiteral("1003");   // a prescription drug: every sale is audited
const QString Batch = QStringLiteral("B9");
const int Stocked = 500;

// The other workstation: sells one box at a time until told to stop.
class Seller : public QThread {
public:
    explicit Seller(const ConnValues &v) : m_values(v) {}
    void stop() { m_stop = true; }
    int sold() const
    {
        std::lock_guard<std::mutex> l(m_lock);
        return m_sold;
    }
    // Waits (at most a minute) until at least `n` sales are done.
    bool waitFor(int n) const
    {
        std::unique_lock<std::mutex> l(m_lock);
        return m_changed.wait_for(l, std::chrono::seconds(60), [&] { return m_sold >= n || !m_error.isEmpty(); })
               && m_sold >= n;
    }
    QString error() const
    {
        std::lock_guard<std::mutex> l(m_lock);
        return m_error;
    }

protected:
    void run() override
    {
        Connection c(QStringLiteral("seller"));
        const std::unique_ptr<CDBHandler> audit = AuditProbe::open(m_values);
        if (!c.open(m_values) || !audit)
            return fail(QStringLiteral("not opened"));
        while (!m_stop) {
            RetailSale::Header h;
            h.userId = QStringLiteral("0002");
            h.stockId = QStringLiteral("01");
            h.saleTime = QDateTime::currentDateTime();
            h.saleType = QStringLiteral("0");
            h.payMoney = RetailFixture::m("11");
            RetailSale::Line l;
            l.mediId = Drug;
            l.batchNo = Batch;
            l.unitId = QStringLiteral("HE");
            l.salePrice = RetailFixture::m("11");
            l.quantity = RetailFixture::m("1");
            l.discountRate = RetailFixture::m("100");
            l.stockId = QStringLiteral("01");
            RetailSale::Steps steps;
            steps.shopId = AuditProbe::shop();
            // Audited before the sale's transaction, recorded after its commit.
            steps.audit = [&](const QString &formNo, const RowSet &) { return AuditProbe::audit(*audit, formNo); };
            const RetailSale::Result r = RetailSale::confirmSale(c, h, {l}, steps);
            if (r.outcome != RetailSale::Outcome::Checked)
                return fail(QStringLiteral("sale (outcome %1): %2").arg(int(r.outcome)).arg(r.error));
            if (!AuditProbe::record(*audit))
                return fail(QStringLiteral("record"));
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_sold;
            m_changed.notify_all();
        }
    }

private:
    void fail(const QString &why)
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_error = why;
        m_changed.notify_all();
    }
    ConnValues m_values;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    int m_sold = 0;
    QString m_error;
};
}

class TestBackupLoad : public QObject {
    Q_OBJECT
private slots:
    void backupWhileSelling();
};

void TestBackupLoad::backupWhileSelling()
{
    TestStore s;
    storeLocalValues(s.db.values());
    AuditProbe::setUp();
    {
        Connection &c = s.conn();
        Transaction t(c);
        RetailFixture::seed(c);
        RetailFixture::addStock(c, QStringLiteral("01"), Drug, Batch, RetailFixture::m("500"));
        t.commit();
    }
    const ConnValues v = s.db.values();
    Seller seller(v);
    seller.start();
    QVERIFY2(seller.waitFor(3), qPrintable(seller.error()));
    int atSnapshot = -1;
    // Sales go on while the copy is made: the backup waits at its snapshot
    // for two more, so the copy is taken with sales under way.
    StoreBackup::setStepHook([&](const QString &step) {
        if (step == QLatin1String("backup:snapshot")) {
            atSnapshot = seller.sold();
            seller.waitFor(atSnapshot + 2);
        }
    });
    try {
        Procedures::call(s.conn(), QStringLiteral("hsp_BackUpData"),
                         {StoreBackup::backupFile(QStringLiteral("busy")), QStringLiteral("busy"), QString()});
    } catch (const DbError &e) {
        QFAIL(qPrintable(e.text()));
    }
    StoreBackup::setStepHook({});
    const int afterBackup = seller.sold();
    QVERIFY2(seller.waitFor(afterBackup + 2), qPrintable(seller.error()));
    seller.stop();
    seller.wait();
    QVERIFY2(seller.error().isEmpty(), qPrintable(seller.error()));
    const int sold = seller.sold();

    s.conn().close();
    StoreBackup::RestoreRequest req;
    req.store = v;
    req.admin = testingPostgres() ? postgresAdminValues() : ConnValues();
    req.file = StoreBackup::backupFile(QStringLiteral("busy"));
    QString error;
    QVERIFY2(StoreBackup::restore(req, &error) == StoreBackup::RestoreOutcome::Restored, qPrintable(error));

    Connection c(QStringLiteral("check"));
    QVERIFY(c.open(v));
    const RowSet bills = c.query(QStringLiteral("SELECT SaleFormNo FROM SaleForm ORDER BY SaleFormNo"));
    const int b = bills.count();
    // The backup is of a moment in the middle of the selling.
    QVERIFY2(b >= 3 && b < sold, qPrintable(QStringLiteral("%1 of %2 sales").arg(b).arg(sold)));
    if (atSnapshot >= 0)
        QVERIFY(b <= atSnapshot + 1);
    // Stock and bills agree.
    QCOMPARE(StoreFixture::boxesOf(c, QStringLiteral("01"), Drug, Batch), RetailFixture::m("500") - Money::fromInt(b));
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT SUM(Quantity) FROM SaleFormDetail WHERE MediID = ?"), {Drug})),
             Money::fromInt(b));
    c.close();
    // The audit counters agree with the bills: every bill was audited before
    // its commit and recorded after it, so at most the one sale under way at
    // the moment of the copy stands between them.
    const qint64 audited = AuditProbe::audited(v), recorded = AuditProbe::recorded(v);
    QVERIFY2(recorded <= b && b <= audited && audited <= recorded + 1,
             qPrintable(QStringLiteral("recorded %1, bills %2, audited %3").arg(recorded).arg(b).arg(audited)));
    for (int r = 0; r < b; ++r)
        QVERIFY2(AuditProbe::queued(v, bills.value(r, 0).toString()), qPrintable(bills.value(r, 0).toString()));
    if (testingPostgres()) {
        Connection admin(QStringLiteral("load-cleanup"));
        QVERIFY(admin.open(postgresAdminValues()));
        const RowSet rs = admin.query(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE ? AND datname <> ?"),
                                      {v.database + QStringLiteral("%"), v.database});
        for (int r = 0; r < rs.count(); ++r)
            admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + Dialect::quoteIdent(rs.value(r, 0).toString())
                             + QStringLiteral(" WITH (FORCE)"));
    }
}

QTEST_GUILESS_MAIN(TestBackupLoad)
#include "tst_backup_load.moc"
