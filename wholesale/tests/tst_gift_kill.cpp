// Member gifts under sudden death, the member database separate from the
// store: a child process (this binary started again with "--give") draws
// numbers, saves and checks gift bills, some short of the member's points or
// of gift stock, and settles the points, in a loop; it dies by SIGKILL at a
// step the parent chooses, many times. After one more settling run every member's
// points are the opening less the points of the checked member gifts, each
// checked member gift has exactly one deduction and an unchecked one none,
// gift stock is the opening less the checked lines, and no number was used
// twice.
#include "Connection.h"
#include "FormNoServer.h"
#include "GiftFixture.h"
#include "ServerCatalog.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <map>

using namespace GiftFixture;

namespace {
const QString Room = QStringLiteral("Z1");
const QStringList Plenty{QStringLiteral("D001"), QStringLiteral("D005"), QStringLiteral("D006"), QStringLiteral("D007")};
const QString Scarce = QStringLiteral("D009");   // one box: asking five is refused
const Money Opening = Money::fromInt(100000);
// A rich member and two who soon run short.
const QStringList Members{QStringLiteral("H1"), QStringLiteral("H2"), QStringLiteral("H3")};
const char *const MemberOpening[] = {"1000000", "300", "120"};

QVector<GiftBill::Line> randomLines(QRandomGenerator &rng)
{
    QStringList drugs = Plenty;
    const int n = 1 + int(rng.bounded(3));
    QVector<GiftBill::Line> lines;
    for (int i = 0; i < n; ++i) {
        GiftBill::Line l;
        l.mediId = drugs.takeAt(int(rng.bounded(drugs.size())));
        l.unitId = rng.bounded(3) == 0 ? QStringLiteral("PI") : QStringLiteral("HE");
        l.price = Money::fromInt(1);
        l.quantity = Money::fromInt(1 + rng.bounded(3));
        l.points = Money::fromRaw(qint64(rng.bounded(200000)));   // up to 20 points, in fractions
        l.stockId = Room;
        lines << l;
    }
    if (rng.bounded(6) == 0)
        lines << GiftBill::Line{Scarce, QString(), QStringLiteral("HE"), Money::fromInt(1), Money::fromInt(5), Room,
                                Money::fromInt(1)};
    return lines;
}

// The child: gives until it is killed.
int give(const QString &store, const QString &memberDb, quint32 seed, qint64 killAt)
{
    registerAllServers();
    killAtStep(killAt);
    Connection c(QStringLiteral("giver"));
    Connection member(QStringLiteral("giver-member"));
    if (!c.open(testStoreValues(store)) || !member.open(testStoreValues(memberDb)))
        return 2;
    const GiftBill::MemberDb road{&member, false};
    QRandomGenerator rng(seed);
    for (;;) {
        const int use = rng.bounded(4) == 0 ? 1 : 3;
        GiftBill::Header h = head(QString(), use, Members.at(int(rng.bounded(Members.size()))));
        const QVector<GiftBill::Line> lines = randomLines(rng);
        try {
            {
                Transaction t(c);
                h.formNo = FormNoServer::drawBillNo(c, QStringLiteral("ZC"), QStringLiteral("1000"), QDate::currentDate());
                h.memo = QString::number(lines.size());
                GiftBill::write(c, h, lines, true, QStringLiteral("0001"));
                t.commit();
            }
            if (rng.bounded(5) != 0) {
                bool checked = false;
                {
                    Transaction t(c);
                    if (GiftBill::check(c, h.formNo, QStringLiteral("0001"), road) == 0) {
                        t.commit();
                        checked = true;
                    }
                }
                // Kills land between the check and the points too: the
                // settle's first step comes after the check's commit.
                if (checked)
                    GiftBill::settle(c, road, QStringLiteral("0001"));
            }
        } catch (const DbError &e) {
            if (qEnvironmentVariableIsSet("GIFT_KILL_DEBUG"))
                qWarning("%s", e.what());
        }
    }
}
}

class TestGiftKill : public QObject {
    Q_OBJECT
private slots:
    void killedGiverLeavesPointsInStep();
};

void TestGiftKill::killedGiverLeavesPointsInStep()
{
    TestStore store;
    Connection &c = store.conn();
    seed(c);
    MemberStore member;
    for (int i = 0; i < Members.size(); ++i)
        addMember(member.conn, Members[i], Members[i], MemberOpening[i]);
    for (const QString &d : {QStringLiteral("D006"), QStringLiteral("D007"), Scarce})
        SaleFixture::addDrug(c, d, 0, QStringLiteral("01"));
    for (const QString &d : Plenty)
        putGift(c, Room, d, QString(), "100000");
    putGift(c, Room, Scarce, QString(), "1");

    const QString database = store.db.values().database;
    QRandomGenerator rng(20261215);
    const auto kept = [&c] {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ZpZcForm WHERE CheckerID <> '' AND Jkfs = 3")).toInt();
    };
    // The child dies at a step chosen here, anywhere in its first bills.
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round) {
        const QString why = runChildUntilKilled(
            {QStringLiteral("--give"), database,
             member.db.values().database, QString::number(rng.generate()), QString::number(1 + rng.bounded(800))},
            "GIFT_KILL_DEBUG");
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    // The retry a workstation runs at the next gift check or window opening.
    const GiftBill::Settled settled = GiftBill::settle(c, {&member.conn, false}, QStringLiteral("0001"));
    QCOMPARE(settled.waiting, 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ZpZcForm WHERE HyPending = 1")).toInt(), 0);

    const RowSet heads = c.query(QStringLiteral("SELECT F.BSFormNO, F.CheckerID, F.Memo, F.Jkfs, F.Hyid, F.Totalzpjf, "
                                                "COUNT(D.DetailID) FROM ZpZcForm F "
                                                "LEFT JOIN ZpZcFormDetail D ON D.BSFormNO = F.BSFormNO "
                                                "GROUP BY F.BSFormNO, F.CheckerID, F.Memo, F.Jkfs, F.Hyid, F.Totalzpjf"));
    QVERIFY2(kept() >= 10, qPrintable(QStringLiteral("%1 bills in %2 rounds").arg(heads.count()).arg(rounds)));
    std::map<QString, Money> spent;
    QSet<QString> checked;
    int memberGifts = 0;
    for (int i = 0; i < heads.count(); ++i) {
        const QString no = heads.value(i, 0).toString();
        QCOMPARE(no.size(), 20);
        QCOMPARE(heads.value(i, 6).toInt(), heads.value(i, 2).toString().toInt());   // every line of the bill
        const bool isChecked = !heads.value(i, 1).toString().trimmed().isEmpty();
        const Money points = Money::fromStored(heads.value(i, 5));
        const bool memberGift = heads.value(i, 3).toInt() == 3 && points > Money();
        const int booked = deductions(member.conn, no);
        if (isChecked)
            checked.insert(no);
        if (isChecked && memberGift) {
            ++memberGifts;
            QVERIFY2(booked == 1, qPrintable(no));
            QCOMPARE(Money::fromStored(member.conn.scalar(
                         QStringLiteral("SELECT Points FROM HyMoneyBooking WHERE FormNo = ? AND Kind = 2"), {no})),
                     points);
            spent[heads.value(i, 4).toString().trimmed()] += points;
        } else {
            QVERIFY2(booked == 0, qPrintable(no));
        }
    }
    QCOMPARE(member.conn.scalar(QStringLiteral("SELECT COUNT(*) FROM HyMoneyBooking")).toInt(), memberGifts);
    for (int i = 0; i < Members.size(); ++i)
        QCOMPARE(memberPoints(member.conn, Members[i]), m(MemberOpening[i]) - spent[Members[i]]);

    // Gift stock is the opening less the checked lines.
    const RowSet lines = c.query(QStringLiteral("SELECT BSFormNO, MediID, MinConvert FROM ZpZcFormDetail"));
    std::map<QString, Money> given;
    for (int r = 0; r < lines.count(); ++r) {
        if (!checked.contains(lines.value(r, 0).toString()))
            continue;
        QVERIFY2(lines.value(r, 1).toString() != Scarce, qPrintable(lines.value(r, 0).toString()));
        given[lines.value(r, 1).toString()] += Money::fromStored(lines.value(r, 2));
    }
    for (const QString &d : Plenty)
        QCOMPARE(giftMin(c, Room, d), Opening * 10 - given[d]);
    QCOMPARE(giftMin(c, Room, Scarce), Money::fromInt(10));
    // The counter is past every kept number.
    Transaction t(c);
    const QString next = FormNoServer::drawBillNo(c, QStringLiteral("ZC"), QStringLiteral("1000"), QDate::currentDate());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ZpZcForm WHERE BSFormNO = ?"), {next}).toInt(), 0);
    qInfo("%d kills, %d bills kept, %d checked, %d member gifts, %d settled at the end", rounds, int(heads.count()),
          int(checked.size()), memberGifts, settled.deducted);
}

int main(int argc, char **argv)
{
    if (argc >= 6 && qstrcmp(argv[1], "--give") == 0) {
        QCoreApplication app(argc, argv);
        return give(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toUInt(),
                    QByteArray(argv[5]).toLongLong());
    }
    QCoreApplication app(argc, argv);
    TestGiftKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_gift_kill.moc"
