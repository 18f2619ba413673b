// Wholesale sale bills under sudden death: a child process (this binary
// started again with "--sell") draws numbers, saves, re-saves and checks
// bills, some refused for short stock, in a loop and dies by SIGKILL at a
// step the parent chooses (before or after any statement), many times.
// Afterwards every bill with a header has all its lines and its amount is
// their sum, each checked line was booked once, stock is the opening less the
// checked lines, the clients' sales are the checked bills' sum, and no number
// was used twice.
#include "Connection.h"
#include "FormNoServer.h"
#include "SaleBill.h"
#include "SaleFixture.h"
#include "ServerCatalog.h"
#include "TestSupport.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <map>

using namespace SaleFixture;

namespace {
const QString Room = QStringLiteral("K01");
const QStringList Plenty{QStringLiteral("D001"), QStringLiteral("D005"), QStringLiteral("D006"), QStringLiteral("D007")};
const QString Scarce = QStringLiteral("D009");   // one box: asking five is refused
const Money Opening = Money::fromInt(100000);

QVector<SaleBill::Line> randomLines(QRandomGenerator &rng)
{
    QStringList drugs = Plenty;
    const int n = 1 + int(rng.bounded(4));
    QVector<SaleBill::Line> lines;
    for (int i = 0; i < n; ++i) {
        SaleBill::Line l;
        l.mediId = drugs.takeAt(int(rng.bounded(drugs.size())));
        l.unitId = rng.bounded(3) == 0 ? QStringLiteral("PI") : QStringLiteral("HE");
        l.price = Money::fromRaw(60000 + qint64(rng.bounded(500000)));
        l.quantity = Money::fromInt(1 + rng.bounded(3));
        l.stockId = Room;
        lines << l;
    }
    if (rng.bounded(5) == 0)
        lines << SaleBill::Line{Scarce, QString(), QStringLiteral("HE"), Money::fromInt(7), Money::fromInt(5), QString(), Room};
    return lines;
}

// The child: sells until it is killed. The memo holds the line count, so the
// parent can tell a whole bill from a torn one.
int sell(const QString &database, quint32 seed, qint64 killAt)
{
    registerAllServers();
    killAtStep(killAt);
    Connection c(QStringLiteral("seller"));
    if (!c.open(testStoreValues(database)))
        return 2;
    QRandomGenerator rng(seed);
    for (;;) {
        SaleBill::Header h;
        h.clientId = rng.bounded(2) ? QStringLiteral("C01") : QStringLiteral("C02");
        h.operId = QStringLiteral("0001");
        h.salerId = QStringLiteral("0001");
        h.jkfs = QString::number(rng.bounded(2));
        QVector<SaleBill::Line> lines = randomLines(rng);
        try {
            {
                Transaction t(c);
                h.formNo = FormNoServer::drawBillNo(c, QStringLiteral("BS"), QStringLiteral("1000"), QDate::currentDate());
                h.memo = QString::number(lines.size());
                SaleBill::write(c, h, lines, true, QStringLiteral("0001"));
                t.commit();
            }
            if (rng.bounded(3) == 0) {   // saved again with other lines
                lines = randomLines(rng);
                h.memo = QString::number(lines.size());
                Transaction t(c);
                SaleBill::write(c, h, lines, false, QStringLiteral("0001"));
                t.commit();
            }
            if (rng.bounded(4) != 0) {
                Transaction t(c);
                if (SaleBill::check(c, h.formNo, QStringLiteral("0001")) == 0)
                    t.commit();
            }
        } catch (const DbError &e) {
            // a refused bill: the next one
            if (qEnvironmentVariableIsSet("SALE_KILL_DEBUG"))
                qWarning("%s", e.what());
        }
    }
}
}

class TestSaleKill : public QObject {
    Q_OBJECT
private slots:
    void killedSellerLeavesWholeBills();
};

void TestSaleKill::killedSellerLeavesWholeBills()
{
    TestStore store;
    Connection &c = store.conn();
    seed(c);
    for (const QString &d : {QStringLiteral("D006"), QStringLiteral("D007"), Scarce})
        addDrug(c, d, 0, QStringLiteral("01"));
    for (const QString &d : Plenty)
        putStock(c, Room, d, QString(), "100000");
    putStock(c, Room, Scarce, QString(), "1");

    const QString database = store.db.values().database;
    QRandomGenerator rng(20261214);
    const auto kept = [&c] {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm WHERE CheckerID <> ''")).toInt();
    };
    // The child dies at a step chosen here, anywhere in its first bills.
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round) {
        const QString why = runChildUntilKilled(
            {QStringLiteral("--sell"), database,
             QString::number(rng.generate()), QString::number(1 + rng.bounded(800))},
            "SALE_KILL_DEBUG");
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // Every header holds all its lines, and its amount is their sum.
    const RowSet heads = c.query(QStringLiteral("SELECT F.BSFormNO, F.CheckerID, F.Memo, F.SaleMoney, F.ClientID, "
                                                "COUNT(D.DetailID), COALESCE(SUM(D.Amount), 0) FROM BSForm F "
                                                "LEFT JOIN BSFormDetail D ON D.BSFormNO = F.BSFormNO "
                                                "GROUP BY F.BSFormNO, F.CheckerID, F.Memo, F.SaleMoney, F.ClientID"));
    QVERIFY2(kept() >= 10, qPrintable(QStringLiteral("%1 bills in %2 rounds").arg(heads.count()).arg(rounds)));
    std::map<QString, Money> clientSales;
    QSet<QString> checked;
    for (int i = 0; i < heads.count(); ++i) {
        const QString no = heads.value(i, 0).toString();
        QCOMPARE(no.size(), 20);
        QCOMPARE(heads.value(i, 5).toInt(), heads.value(i, 2).toString().toInt());
        QCOMPARE(Money::fromStored(heads.value(i, 3)), Money::fromStored(heads.value(i, 6)));
        if (!heads.value(i, 1).toString().trimmed().isEmpty()) {
            checked.insert(no);
            clientSales[heads.value(i, 4).toString()] += Money::fromStored(heads.value(i, 6));
        }
    }
    // Each checked line moved its stock exactly once; nothing else moved.
    std::map<std::pair<QString, QString>, std::pair<int, Money>> bookings;
    const RowSet bk = c.query(QStringLiteral("SELECT FormNo, MediID, COUNT(*), SUM(MinQuan) FROM StockBooking "
                                             "WHERE BillKind = 12 GROUP BY FormNo, MediID"));
    for (int i = 0; i < bk.count(); ++i)
        bookings[{bk.value(i, 0).toString(), bk.value(i, 1).toString()}] = {bk.value(i, 2).toInt(),
                                                                          Money::fromStored(bk.value(i, 3))};
    const RowSet lines = c.query(QStringLiteral("SELECT BSFormNO, MediID, MinConvert FROM BSFormDetail"));
    std::map<QString, Money> sold;
    int checkedLines = 0;
    for (int r = 0; r < lines.count(); ++r) {
        const QString no = lines.value(r, 0).toString();
        const QString medi = lines.value(r, 1).toString();
        if (!checked.contains(no)) {
            QVERIFY2(bookings.find({no, medi}) == bookings.end(), qPrintable(no));
            continue;
        }
        QVERIFY2(medi != Scarce, qPrintable(no));   // a short bill is never checked
        ++checkedLines;
        const Money minQty = Money::fromStored(lines.value(r, 2));
        sold[medi] += minQty;
        const auto it = bookings.find({no, medi});
        QVERIFY2(it != bookings.end(), qPrintable(no + QLatin1Char(' ') + medi));
        QCOMPARE(it->second.first, 1);
        QCOMPARE(it->second.second, -minQty);
    }
    QCOMPARE(int(bookings.size()), checkedLines);
    for (const QString &d : Plenty)
        QCOMPARE(stockMin(c, Room, d, QString()), Opening * 10 - sold[d]);
    QCOMPARE(stockMin(c, Room, Scarce, QString()), Money::fromInt(10));
    for (const QString &client : {QStringLiteral("C01"), QStringLiteral("C02")})
        QCOMPARE(clientSale(c, client), clientSales[client]);
    // The counter is past every kept number: the next one is new.
    Transaction t(c);
    const QString next = FormNoServer::drawBillNo(c, QStringLiteral("BS"), QStringLiteral("1000"), QDate::currentDate());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm WHERE BSFormNO = ?"), {next}).toInt(), 0);
    qInfo("%d kills, %d bills kept, %d checked", rounds, int(heads.count()), int(checked.size()));
}

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--sell") == 0) {
        QCoreApplication app(argc, argv);
        return sell(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toUInt(), QByteArray(argv[4]).toLongLong());
    }
    QCoreApplication app(argc, argv);
    TestSaleKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_sale_kill.moc"
