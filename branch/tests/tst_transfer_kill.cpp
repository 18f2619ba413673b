// Transfers under sudden death: a child process (this binary started again
// with "--transfer") draws numbers, saves, re-saves, checks and voids
// transfers, some refused for short stock, half of them filled from a
// requisition, in a loop; it dies by SIGKILL at a step the parent chooses, many
// times. Afterwards every bill with a header has all its lines and its
// amount is their sum, a checked bill booked each line once and a voided
// one gave it back, stock is the opening less the standing transfers, the
// requisition's delivered smallest units are theirs (its base figure their
// conversion, never a sum of rounded base figures), and no number was used
// twice.
#include "Connection.h"
#include "FormNoServer.h"
#include "ServerCatalog.h"
#include "StockLedger.h"
#include "TestSupport.h"
#include "TransferFixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <map>

using namespace TransferFixture;

namespace {
const QStringList Plenty{QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3"), QStringLiteral("D4")};
const QString Scarce = QStringLiteral("D9");   // one box: asking five is refused
const Money Opening = Money::fromInt(100000);

QVector<Line> randomLines(QRandomGenerator &rng)
{
    QStringList drugs = Plenty;
    const int n = 1 + int(rng.bounded(4));
    QVector<Line> lines;
    for (int i = 0; i < n; ++i) {
        Line l;
        l.mediId = drugs.takeAt(int(rng.bounded(drugs.size())));
        l.unitId = rng.bounded(3) == 0 ? QStringLiteral("PI") : QStringLiteral("HE");
        l.quantity = Money::fromInt(1 + rng.bounded(3));
        l.batchPrice = Money::fromRaw(60000 + qint64(rng.bounded(500000)));
        lines << l;
    }
    if (rng.bounded(5) == 0)
        lines << Line{Scarce, m("5")};
    return lines;
}

// The child: transfers until it is killed. The header's room text holds the
// line count, so the parent can tell a whole bill from a torn one.
int transfer(const QString &database, quint32 seed, qint64 killAt)
{
    registerAllServers();
    killAtStep(killAt);
    Connection c(QStringLiteral("transferrer"));
    if (!c.open(testStoreValues(database)))
        return 2;
    QRandomGenerator rng(seed);
    for (;;) {
        Bill b;
        b.memo = rng.bounded(2) ? Requisition : QString();
        QVector<Line> lines = randomLines(rng);
        try {
            {
                Transaction t(c);
                b.formNo = FormNoServer::drawBillNo(c, QStringLiteral("FD"), QStringLiteral("1000"), QDate::currentDate());
                b.fromStockId = QString::number(lines.size());
                save(c, b, lines, 1);
                t.commit();
            }
            if (rng.bounded(3) == 0) {   // saved again with other lines
                lines = randomLines(rng);
                b.fromStockId = QString::number(lines.size());
                save(c, b, lines, 0);
            }
            if (rng.bounded(4) != 0) {
                check(c, b.formNo, b.memo);
                if (rng.bounded(3) == 0)
                    voidBill(c, b.formNo);
            }
        } catch (const DbError &e) {
            if (qEnvironmentVariableIsSet("TRANSFER_KILL_DEBUG"))
                qWarning("%s", qPrintable(e.text()));
        }
    }
}
}

class TestTransferKill : public QObject {
    Q_OBJECT
private slots:
    void killedTransferrerLeavesWholeBills();
};

void TestTransferKill::killedTransferrerLeavesWholeBills()
{
    TestStore store;
    Connection &c = store.conn();
    seed(c);
    for (const QString &d : {QStringLiteral("D3"), QStringLiteral("D4"), Scarce})
        StoreFixture::addDrug(c, d, {{QStringLiteral("BatchSale"), 1}});
    for (const QString &d : Plenty)
        StoreFixture::addStock(c, Room02, d, Batch, Opening);
    StoreFixture::addStock(c, Room02, Scarce, Batch, m("1"));
    c.exec(QStringLiteral("DELETE FROM FdAcOrderFormDetail"));
    for (const QString &d : Plenty + QStringList{Scarce})
        c.exec(QStringLiteral("INSERT INTO FdAcOrderFormDetail (FdOrderFormNO, MediID, UnitID, Quantity, baseconvert, baseJhquan) "
                              "VALUES (?, ?, 'HE', ?, ?, 0)"),
               {Requisition, d, Opening.toStored(), Opening.toStored()});

    const QString database = store.db.values().database;
    QRandomGenerator rng(20261216);
    const auto kept = [&c] {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM FdTransForm WHERE CheckerID <> '' AND ZfFlag = 0")).toInt();
    };
    // The child dies at a step chosen here, anywhere in its first bills.
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round) {
        const QString why = runChildUntilKilled(
            {QStringLiteral("--transfer"), database,
             QString::number(rng.generate()), QString::number(1 + rng.bounded(800))},
            "TRANSFER_KILL_DEBUG");
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // Every header holds all its lines, and its amount is their sum.
    const RowSet heads = c.query(QStringLiteral("SELECT F.TransFormNo, F.CheckerID, F.ZfFlag, F.FromStockID, F.DcMoney, F.Memo, "
                                                "COUNT(D.DetailID), COALESCE(SUM(D.BatchMoney), 0) FROM FdTransForm F "
                                                "LEFT JOIN FdTransFormDetail D ON D.TransFormNo = F.TransFormNo "
                                                "GROUP BY F.TransFormNo, F.CheckerID, F.ZfFlag, F.FromStockID, F.DcMoney, F.Memo"));
    QVERIFY2(kept() >= 10, qPrintable(QStringLiteral("%1 bills in %2 rounds").arg(heads.count()).arg(rounds)));
    enum class State { Open, Standing, Undone };
    std::map<QString, State> state;
    std::map<QString, bool> fromRequisition;
    for (int i = 0; i < heads.count(); ++i) {
        const QString no = heads.value(i, 0).toString();
        QCOMPARE(no.size(), 20);
        QCOMPARE(heads.value(i, 6).toInt(), heads.value(i, 3).toString().toInt());
        QCOMPARE(Money::fromStored(heads.value(i, 4)), Money::fromStored(heads.value(i, 7)));
        const bool checked = !heads.value(i, 1).toString().trimmed().isEmpty();
        state[no] = !checked ? State::Open : heads.value(i, 2).toInt() != 0 ? State::Undone : State::Standing;
        fromRequisition[no] = heads.value(i, 5).toString() == Requisition;
    }
    // A standing transfer moved each line once; a voided one moved it out and
    // back; an unchecked one moved nothing.
    std::map<std::pair<QString, QString>, std::pair<int, Money>> bookings;
    const RowSet bk = c.query(QStringLiteral("SELECT FormNo, MediID, COUNT(*), SUM(MinQuan) FROM StockBooking "
                                             "WHERE BillKind = ? GROUP BY FormNo, MediID"),
                              {TransferKind});
    for (int i = 0; i < bk.count(); ++i)
        bookings[{bk.value(i, 0).toString(), bk.value(i, 1).toString()}] = {bk.value(i, 2).toInt(),
                                                                          Money::fromStored(bk.value(i, 3))};
    const RowSet lines = c.query(QStringLiteral("SELECT TransFormNo, MediID, MinConvert FROM FdTransFormDetail"));
    std::map<QString, Money> taken, deliveredMin;
    size_t booked = 0;
    for (int r = 0; r < lines.count(); ++r) {
        const QString no = lines.value(r, 0).toString();
        const QString medi = lines.value(r, 1).toString();
        const Money minQty = Money::fromStored(lines.value(r, 2));
        const auto it = bookings.find({no, medi});
        switch (state[no]) {
        case State::Open:
            QVERIFY2(it == bookings.end(), qPrintable(no));
            break;
        case State::Standing:
            QVERIFY2(medi != Scarce, qPrintable(no));   // a short bill is never checked
            QVERIFY2(it != bookings.end(), qPrintable(no + QLatin1Char(' ') + medi));
            QCOMPARE(it->second.first, 1);
            QCOMPARE(it->second.second, -minQty);
            taken[medi] += minQty;
            if (fromRequisition[no])
                deliveredMin[medi] += minQty;
            ++booked;
            break;
        case State::Undone:
            QVERIFY2(it != bookings.end(), qPrintable(no + QLatin1Char(' ') + medi));
            QCOMPARE(it->second.first, 2);
            QCOMPARE(it->second.second, Money());
            ++booked;
            break;
        }
    }
    QCOMPARE(bookings.size(), booked);
    StockLedger ledger(c);
    for (const QString &d : Plenty) {
        QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ?"),
                                            {Room02, d})),
                 Opening * 120 - taken[d]);
        QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT MinJhQuan FROM FdAcOrderFormDetail WHERE FdOrderFormNO = ? "
                                                           "AND MediID = ?"),
                                            {Requisition, d})),
                 deliveredMin[d]);
        const PackRule &rule = ledger.rule(d);
        QCOMPARE(delivered(c, d), rule.fromMin(deliveredMin[d], rule.indexOf(StockLedgerTypes::UnitLevel::Base)));
    }
    QCOMPARE(boxes(c, Scarce), m("1"));
    // The counter is past every kept number: the next one is new.
    Transaction t(c);
    const QString next = FormNoServer::drawBillNo(c, QStringLiteral("FD"), QStringLiteral("1000"), QDate::currentDate());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM FdTransForm WHERE TransFormNo = ?"), {next}).toInt(), 0);
    qInfo("%d kills, %d bills kept, %d standing", rounds, int(heads.count()), kept());
}

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--transfer") == 0) {
        QCoreApplication app(argc, argv);
        return transfer(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toUInt(), QByteArray(argv[4]).toLongLong());
    }
    QCoreApplication app(argc, argv);
    TestTransferKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_transfer_kill.moc"
