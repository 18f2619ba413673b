// The sale road under sudden death: a child process (this binary started
// again with "--sell") confirms member sales and sales refused for short
// stock in a loop and dies by SIGKILL at a step chosen by the parent (before
// or after any statement), many times.
// Afterwards the store must hold whole sales only: every header with all its
// lines, checked, its stock taken exactly once, the member booked exactly
// once, and the stock and member totals must agree with the sales kept.
#include "Connection.h"
#include "DataEnv.h"
#include "FormNoServer.h"
#include "RetailFixture.h"
#include "RetailSale.h"
#include "RetailServer.h"
#include "ServerCatalog.h"
#include "TestSupport.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <map>

using namespace RetailFixture;

namespace {
const QString Room = QStringLiteral("01");
const QString B1 = QStringLiteral("B1");
const QStringList Plenty{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003"),
                         QStringLiteral("1004"), QStringLiteral("1005"), QStringLiteral("1006")};
const QString Scarce = QStringLiteral("1009");   // one box: asking five is refused
const Money Opening = Money::fromInt(100000);

// The child: sells until it is killed at step `killAt`. The line count goes
// into the header's 抹零金额 so the parent can tell a whole sale from a torn one.
int sell(const QString &database, quint32 seed, qint64 killAt)
{
    registerAllServers();
    killAtStep(killAt);
    Connection c(QStringLiteral("seller"));
    if (!c.open(testStoreValues(database)))
        return 2;
    QRandomGenerator rng(seed);
    for (;;) {
        RetailSale::Header h;
        h.userId = QStringLiteral("0002");
        h.salerId = QStringLiteral("0002");
        h.stockId = Room;
        h.saleType = QStringLiteral("0");
        h.discountRate = Money::fromInt(100);
        h.hyId = rng.bounded(2) ? QStringLiteral("H001") : QString();
        QStringList drugs = Plenty;
        const int n = 1 + int(rng.bounded(4));
        QVector<RetailSale::Line> lines;
        Money due;
        for (int i = 0; i < n; ++i) {
            RetailSale::Line l;
            l.mediId = drugs.takeAt(int(rng.bounded(drugs.size())));
            l.batchNo = B1;
            l.unitId = QStringLiteral("HE");
            l.salePrice = Money::fromRaw(10000 + qint64(rng.bounded(500000)));
            l.quantity = Money::fromInt(1 + rng.bounded(3));
            l.discountRate = Money::fromInt(rng.bounded(2) ? 100 : 90);
            l.giftQuantity = Money::fromInt(rng.bounded(4) == 0 ? 1 : 0);
            l.stockId = Room;
            l.salerId = QStringLiteral("0002");
            due += RetailServer::lineAmount(l.salePrice, l.quantity, l.discountRate);
            lines << l;
        }
        if (rng.bounded(5) == 0) {
            RetailSale::Line l = lines.first();
            l.mediId = Scarce;
            l.quantity = Money::fromInt(5);
            l.giftQuantity = Money();
            due += RetailServer::lineAmount(l.salePrice, l.quantity, l.discountRate);
            lines << l;
        }
        h.eraseMoney = Money::fromInt(lines.size());
        h.totalMoney = due;
        h.payMoney = due;
        RetailSale::Steps steps;
        steps.memberAmount = due;
        steps.bookMemberInTransaction = true;
        RetailSale::confirmSale(c, h, lines, steps);
    }
}
}

class TestRetailKill : public QObject {
    Q_OBJECT
private slots:
    void killedSellerLeavesWholeSales();
};

void TestRetailKill::killedSellerLeavesWholeSales()
{
    TestStore store;
    Connection &c = store.conn();
    seed(c);
    c.exec(QStringLiteral("UPDATE SysPara SET Value = 1 WHERE name = 'HYJFChange'"));
    c.exec(QStringLiteral("UPDATE HyInfo SET HyXfMoney = 0, HyJf = 0 WHERE HyID = 'H001'"));
    for (const QString &d : {QStringLiteral("1004"), QStringLiteral("1005"), QStringLiteral("1006"), Scarce})
        addDrug(c, d);
    c.exec(QStringLiteral("DELETE FROM Stock"));
    for (const QString &d : Plenty)
        addStock(c, Room, d, B1, Opening);
    addStock(c, Room, Scarce, B1, Money::fromInt(1));

    const QString database = store.db.values().database;
    QRandomGenerator rng(20261213);
    // A sale is some twenty to thirty steps: a child dies within its first
    // fifteen sales, anywhere in one.
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round) {
        const QString why = runChildUntilKilled(
            {QStringLiteral("--sell"), database,
             QString::number(rng.generate()), QString::number(1 + rng.bounded(400))});
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // Every header is a whole, checked sale whose amount is its lines'.
    const RowSet heads = c.query(QStringLiteral("SELECT F.SaleFormNo, F.CheckerID, F.EraseMoney, F.TotalMoney, F.Hyid, "
                                                "COUNT(D.DetailID), COALESCE(SUM(D.Amount), 0) FROM SaleForm F "
                                                "LEFT JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo "
                                                "GROUP BY F.SaleFormNo, F.CheckerID, F.EraseMoney, F.TotalMoney, F.Hyid"));
    QVERIFY2(heads.count() >= 10, qPrintable(QStringLiteral("%1 sales in %2 rounds").arg(heads.count()).arg(rounds)));
    Money memberMoney, memberPoints;
    int memberSales = 0;
    for (int i = 0; i < heads.count(); ++i) {
        const QString no = heads.value(i, 0).toString();
        QVERIFY2(!heads.value(i, 1).toString().isEmpty(), qPrintable(no));
        QCOMPARE(Money::fromInt(heads.value(i, 5).toInt()), Money::fromStored(heads.value(i, 2)));
        const Money total = Money::fromStored(heads.value(i, 6));
        QCOMPARE(Money::fromStored(heads.value(i, 3)), total);
        if (heads.value(i, 4).toString() == QStringLiteral("H001")) {
            ++memberSales;
            memberMoney += total;
            memberPoints += Money::fromInt(total.raw() / Money::fromInt(1).raw());
        }
    }
    // Each kept line moved its stock exactly once: one booking of its quantity.
    std::map<std::pair<QString, QString>, std::pair<int, Money>> bookings;   // (bill, drug) -> (count, sum)
    const RowSet bk = c.query(QStringLiteral("SELECT FormNo, MediID, COUNT(*), SUM(MinQuan) FROM StockBooking "
                                             "WHERE BillKind = 10 GROUP BY FormNo, MediID"));
    for (int i = 0; i < bk.count(); ++i)
        bookings[{bk.value(i, 0).toString(), bk.value(i, 1).toString()}] = {bk.value(i, 2).toInt(),
                                                                          Money::fromStored(bk.value(i, 3))};
    const RowSet lines = c.query(QStringLiteral("SELECT SaleFormNo, MediID, Quantity, ZpQuan FROM SaleFormDetail"));
    std::map<QString, Money> sold;   // drug -> boxes taken by the kept sales
    for (int r = 0; r < lines.count(); ++r) {
        const QString no = lines.value(r, 0).toString();
        const QString medi = lines.value(r, 1).toString();
        QVERIFY2(medi != Scarce, qPrintable(no));   // a short sale is never kept
        const Money boxes = Money::fromStored(lines.value(r, 2)) + Money::fromStored(lines.value(r, 3));
        sold[medi] += boxes;
        const auto it = bookings.find({no, medi});
        QVERIFY2(it != bookings.end(), qPrintable(no + QLatin1Char(' ') + medi));
        QCOMPARE(it->second.first, 1);
        QCOMPARE(it->second.second, -(boxes * 120));
    }
    QCOMPARE(int(bookings.size()), lines.count());
    // No booking outlived its sale, no member booking either.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking B WHERE BillKind = 10 AND NOT EXISTS "
                                     "(SELECT 1 FROM SaleForm F WHERE F.SaleFormNo = B.FormNo)"))
                 .toInt(),
             0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM HyMoneyBooking")).toInt(), memberSales);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM HyMoneyBooking B WHERE NOT EXISTS "
                                     "(SELECT 1 FROM SaleForm F WHERE F.SaleFormNo = B.FormNo AND F.Hyid = B.HyID)"))
                 .toInt(),
             0);
    // Stock is the opening less the kept sales; the scarce box is untouched.
    for (const QString &d : Plenty)
        QCOMPARE(boxesOf(c, Room, d, B1), Opening - sold[d]);
    QCOMPARE(boxesOf(c, Room, Scarce, B1), Money::fromInt(1));
    // The member holds exactly the kept member sales.
    const RowSet hy = c.query(QStringLiteral("SELECT HyXfMoney, HyJf FROM HyInfo WHERE HyID = 'H001'"));
    QCOMPARE(Money::fromStored(hy.value(0, 0)), memberMoney);
    QCOMPARE(Money::fromStored(hy.value(0, 1)), memberPoints);
    // The number counter is past every kept number: the next one is new.
    Transaction t(c);
    const QString shop = c.scalar(QStringLiteral("SELECT FdID FROM FdInfo WHERE localflag = 1")).toString();
    const QString next = FormNoServer::drawBillNo(c, QStringLiteral("SF"), shop, QDate::currentDate());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SaleFormNo = ?"), {next}).toInt(), 0);
    qInfo("%d kills, %d sales kept, %d for the member", rounds, int(heads.count()), memberSales);
}

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--sell") == 0) {
        QCoreApplication app(argc, argv);
        return sell(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toUInt(),
                    argc >= 5 ? QByteArray(argv[4]).toLongLong() : 0);
    }
    QCoreApplication app(argc, argv);
    TestRetailKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_retail_kill.moc"
