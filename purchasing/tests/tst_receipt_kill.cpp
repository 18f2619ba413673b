// Goods receipts under sudden death: a child process (this binary started
// again with "--receive") draws numbers, saves, re-saves and checks receipts
// through the receipt procedures, some refused for a line entered twice, in a
// loop and dies by SIGKILL at a step the parent chooses (before or after any
// statement), many times. Afterwards, as an accountant would see it: every
// receipt with a header has all its lines and its amount is their sum; each
// checked line was booked into stock once and an unchecked receipt booked
// nothing; stock is the opening plus the checked lines; each supplier is owed
// the checked receipts' sum; the month and year sums are the checked lines';
// and no number was used twice.
#include "Connection.h"
#include "FormNoServer.h"
#include "ReceiptFixture.h"
#include "ServerCatalog.h"
#include "StockLedger.h"
#include "TestSupport.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <map>
#include <tuple>

using namespace ReceiptFixture;

namespace {
const QString Shop = QStringLiteral("1000");
const QStringList Rooms{QStringLiteral("K01"), QStringLiteral("K02")};
const QStringList Drugs{QStringLiteral("D001"), QStringLiteral("D003"), QStringLiteral("D004"), QStringLiteral("D005")};
const QStringList Batched{QStringLiteral("D003"), QStringLiteral("D004")};
const QStringList Suppliers{QStringLiteral("G01"), QStringLiteral("G02")};
const Money Opening = Money::fromInt(1000);   // boxes in K01 of every drug and batch; K02 starts empty

using Place = std::tuple<QString, QString, QString>;   // room, drug, batch

QStringList batchesOf(const QString &drug)
{
    return Batched.contains(drug) ? QStringList{QStringLiteral("B1"), QStringLiteral("B2")} : QStringList{QStringLiteral("")};
}

// Distinct places, so the save takes them; one in six receipts repeats its
// first line, which the save refuses whole.
QVector<Line> randomLines(QRandomGenerator &rng)
{
    QVector<Line> lines;
    QSet<QString> taken;
    const int n = 1 + int(rng.bounded(4));
    while (lines.size() < n) {
        Line l;
        l.mediId = Drugs.at(int(rng.bounded(Drugs.size())));
        const QStringList batches = batchesOf(l.mediId);
        l.batchNo = batches.at(int(rng.bounded(batches.size())));
        l.stockId = Rooms.at(int(rng.bounded(Rooms.size())));
        const QString place = l.stockId + QLatin1Char('/') + l.mediId + QLatin1Char('/') + l.batchNo;
        if (taken.contains(place))
            continue;
        taken.insert(place);
        l.unitId = rng.bounded(3) == 0 ? QStringLiteral("PI") : QStringLiteral("HE");
        l.price = Money::fromRaw(qint64(rng.bounded(500000)));   // a free sample's 0 included
        l.quantity = Money::fromInt(1 + rng.bounded(3));
        lines << l;
    }
    if (rng.bounded(6) == 0)
        lines << lines.first();
    return lines;
}

// Dates across a year's end, so the month and the year sums both move.
QDateTime randomDate(QRandomGenerator &rng)
{
    return QDateTime(QDate(2025, 12, 1).addDays(rng.bounded(90)), QTime(int(rng.bounded(24)), int(rng.bounded(60))));
}

// The child: receives until it is killed. The memo holds the line count, so
// the parent can tell a whole receipt from a torn one.
int receive(const QString &database, quint32 seed, qint64 killAt)
{
    registerAllServers();
    killAtStep(killAt);
    Connection &c = DataEnv::instance().Conn();
    if (!c.open(testStoreValues(database)))
        return 2;
    QRandomGenerator rng(seed);
    for (;;) {
        Head h;
        h.ghsId = Suppliers.at(int(rng.bounded(Suppliers.size())));
        h.created = randomDate(rng);
        QVector<Line> lines = randomLines(rng);
        try {
            {
                // The number is drawn in the save's transaction, as the window does.
                Transaction t(c);
                h.formNo = FormNoServer::drawBillNo(c, QStringLiteral("JH"), Shop, QDate::currentDate());
                h.memo = QString::number(lines.size());
                save(c, h, lines);
                t.commit();
            }
            if (rng.bounded(3) == 0) {   // saved again with other lines, maybe another supplier and date
                lines = randomLines(rng);
                h.memo = QString::number(lines.size());
                h.newEdit = 0;
                h.ghsId = Suppliers.at(int(rng.bounded(Suppliers.size())));
                h.created = randomDate(rng);
                save(c, h, lines);
            }
            if (rng.bounded(4) != 0)
                check(c, h.formNo);
        } catch (const DbError &e) {
            // a refused receipt: the next one
            if (qEnvironmentVariableIsSet("RECEIPT_KILL_DEBUG"))
                qWarning("%s", qPrintable(e.text()));
        }
    }
}

struct Sums {
    qint64 lines = 0;
    Money quantity, amount;
};
}

class TestReceiptKill : public QObject {
    Q_OBJECT
private slots:
    void killedReceiverLeavesWholeReceipts();
};

void TestReceiptKill::killedReceiverLeavesWholeReceipts()
{
    TestStore store;
    Connection &c = store.conn();
    seed(c);
    addDrug(c, QStringLiteral("D004"), 1);
    addDrug(c, QStringLiteral("D005"), 0);
    {
        Transaction t(c);
        StockLedger ledger(c);
        for (const QString &d : Drugs)
            for (const QString &b : batchesOf(d))
                ledger.add(StockLine{Rooms.first(), d, b, QDate(2028, 6, 30), Opening, QStringLiteral("HE"),
                                     StockLedgerTypes::UnitLevel::Base});
        t.commit();
    }
    std::map<QString, Money> owedBefore;
    for (const QString &g : Suppliers)
        owedBefore[g] = ghsJhMoney(c, g);

    const QString database = store.db.values().database;
    QRandomGenerator rng(20261217);
    // The child dies at a step chosen here, anywhere in its first receipts.
    const int rounds = testingPostgres() ? 20 : 40;
    for (int round = 0; round < rounds; ++round) {
        const QString why = runChildUntilKilled(
            {QStringLiteral("--receive"), database,
             QString::number(rng.generate()), QString::number(1 + rng.bounded(800))},
            "RECEIPT_KILL_DEBUG");
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // Every header holds all its lines, and its amount is their sum.
    const RowSet heads = c.query(QStringLiteral("SELECT JHFormNO, CheckerID, Memo, JHMoney, GHSID FROM JHForm"));
    const RowSet lines = c.query(QStringLiteral("SELECT D.JHFormNo, D.stockid, D.MediID, D.BatchNo, D.UnitID, D.JHPrice, "
                                                "D.Quantity, D.MinConvert, F.CreateDate FROM JHFormDetail D "
                                                "INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo"));
    std::map<QString, Sums> perReceipt;
    for (int r = 0; r < lines.count(); ++r) {
        Sums &s = perReceipt[lines.value(r, 0).toString()];
        ++s.lines;
        s.amount += Money::lineAmount(Money::fromStored(lines.value(r, 5)), Money::fromStored(lines.value(r, 6)));
    }
    QSet<QString> checked, numbers;
    std::map<QString, Money> owed = owedBefore;
    for (int i = 0; i < heads.count(); ++i) {
        const QString no = heads.value(i, 0).toString();
        QCOMPARE(no.size(), 20);
        QVERIFY2(!numbers.contains(no), qPrintable(no));
        numbers.insert(no);
        const Sums s = perReceipt[no];
        QVERIFY2(s.lines == heads.value(i, 2).toString().toInt(), qPrintable(no));
        QCOMPARE(Money::fromStored(heads.value(i, 3)), s.amount);
        if (!heads.value(i, 1).toString().trimmed().isEmpty()) {
            checked.insert(no);
            owed[heads.value(i, 4).toString()] += s.amount;
        }
    }
    QVERIFY2(checked.size() >= 10, qPrintable(QStringLiteral("%1 receipts in %2 rounds").arg(heads.count()).arg(rounds)));
    // No line outlived its header.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM JHFormDetail D WHERE NOT EXISTS "
                                     "(SELECT 1 FROM JHForm F WHERE F.JHFormNO = D.JHFormNo)"))
                 .toInt(),
             0);

    // Each checked line was booked once into its room, drug and batch; an
    // unchecked receipt booked nothing; stock is the opening plus the checked lines.
    std::map<std::pair<QString, Place>, std::pair<int, Money>> bookings;
    const RowSet bk = c.query(QStringLiteral("SELECT FormNo, StockID, MediID, BatchNo, COUNT(*), SUM(MinQuan) FROM StockBooking "
                                             "WHERE BillKind = 2 GROUP BY FormNo, StockID, MediID, BatchNo"));
    for (int i = 0; i < bk.count(); ++i)
        bookings[{bk.value(i, 0).toString(), {bk.value(i, 1).toString(), bk.value(i, 2).toString(), bk.value(i, 3).toString()}}] = {
            bk.value(i, 4).toInt(), Money::fromStored(bk.value(i, 5))};
    std::map<Place, Money> received;
    std::map<QString, Sums> periods;   // "period drug unit"
    size_t checkedLines = 0;
    for (int r = 0; r < lines.count(); ++r) {
        const QString no = lines.value(r, 0).toString();
        const Place place{lines.value(r, 1).toString(), lines.value(r, 2).toString(), lines.value(r, 3).toString()};
        const auto it = bookings.find({no, place});
        const QString what = no + QLatin1Char(' ') + std::get<0>(place) + QLatin1Char(' ') + std::get<1>(place);
        if (!checked.contains(no)) {
            QVERIFY2(it == bookings.end(), qPrintable(what));
            continue;
        }
        ++checkedLines;
        const Money minQty = Money::fromStored(lines.value(r, 7));
        QVERIFY2(it != bookings.end(), qPrintable(what));
        QCOMPARE(it->second.first, 1);
        QCOMPARE(it->second.second, minQty);
        received[place] += minQty;
        const QDate day = storedTime(lines.value(r, 8)).date();
        QVERIFY2(day.isValid(), qPrintable(what));
        const Money qty = Money::fromStored(lines.value(r, 6));
        const Money amount = Money::lineAmount(Money::fromStored(lines.value(r, 5)), qty);
        for (const int period : {day.year(), day.year() * 100 + day.month()}) {
            Sums &s = periods[QStringLiteral("%1 %2 %3").arg(period).arg(std::get<1>(place), lines.value(r, 4).toString())];
            ++s.lines;
            s.quantity += qty;
            s.amount += amount;
        }
    }
    QCOMPARE(bookings.size(), checkedLines);
    for (const QString &room : Rooms)
        for (const QString &d : Drugs)
            for (const QString &b : batchesOf(d)) {
                const Money opening = room == Rooms.first() ? Opening * 10 : Money();
                const QVariant held = c.scalar(QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? "
                                                              "AND BatchNo = ?"),
                                               {room, d, b});
                const Money want = opening + received[Place{room, d, b}];
                QCOMPARE(held.isValid() ? Money::fromStored(held) : Money(), want);
            }

    // What each supplier is owed is what its checked receipts hold.
    for (const QString &g : Suppliers)
        QCOMPARE(ghsJhMoney(c, g), owed[g]);

    // The month and year sums are the checked lines summed by month and year
    // (rows whose lines all went may stay, at nothing).
    const RowSet ps = c.query(QStringLiteral("SELECT PeriodNo, MediID, UnitID, LineCount, Quantity, Amount FROM JHPeriodSum"));
    QSet<QString> seen;
    for (int r = 0; r < ps.count(); ++r) {
        const QString key = QStringLiteral("%1 %2 %3").arg(ps.value(r, 0).toString(), ps.value(r, 1).toString(), ps.value(r, 2).toString());
        const Sums want = periods.count(key) ? periods[key] : Sums();
        seen.insert(key);
        QVERIFY2(ps.value(r, 3).toLongLong() == want.lines, qPrintable(key));
        QCOMPARE(Money::fromStored(ps.value(r, 4)), want.quantity);
        QCOMPARE(Money::fromStored(ps.value(r, 5)), want.amount);
    }
    for (const auto &p : periods)
        QVERIFY2(seen.contains(p.first), qPrintable(p.first + QStringLiteral(": missing")));

    // The counter is past every kept number: the next one is new.
    Transaction t(c);
    const QString next = FormNoServer::drawBillNo(c, QStringLiteral("JH"), Shop, QDate::currentDate());
    QVERIFY2(!numbers.contains(next), qPrintable(next));
    qInfo("%d kills, %d receipts kept, %d checked, %d checked lines", rounds, int(heads.count()), int(checked.size()),
          int(checkedLines));
}

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--receive") == 0) {
        QCoreApplication app(argc, argv);
        return receive(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toUInt(), QByteArray(argv[4]).toLongLong());
    }
    QCoreApplication app(argc, argv);
    TestReceiptKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_receipt_kill.moc"
