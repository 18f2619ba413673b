// Gifts-out bills on the database side, on the engine under test: save and
// check out of gift stock, the points rule, the refusals (right 64,
// salesperson, stock, checked bill), and the member's points on both roads:
// the member database the store's own (taken in the check's transaction) and
// another database (reached first, then settled once per bill).
#include "DbError.h"
#include "GiftFixture.h"
#include "UseList.h"

#include <QtTest>
#include <atomic>
#include <thread>

using namespace GiftFixture;

namespace {
const QString Z1 = QStringLiteral("Z1");
const QString D001 = QStringLiteral("D001");
const QString D003 = QStringLiteral("D003");
const QString H001 = QStringLiteral("H001");
const QString No1 = QStringLiteral("ZC202612140000011000");

QString refusal(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const DbError &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

Money headPoints(Connection &c, const QString &formNo)
{
    return Money::fromStored(c.scalar(QStringLiteral("SELECT Totalzpjf FROM ZpZcForm WHERE BSFormNO = ?"), {formNo}));
}
}

class TestGiftServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void linePoints_data();
    void linePoints();
    void saveAndCheckTakeGiftStock();
    void otherUsesCarryNoPoints();
    void shortGiftStockStoresNothing();
    void shortBundlePartStoresNothing_data();
    void shortBundlePartStoresNothing();
    void refusals_data();
    void refusals();
    void inUse();
    void memberHere();
    void memberElsewhere();
    void memberElsewhereRefusedAfterTheCheck();
    void settleGivesUpOnABusyMemberDatabase();
    void twoConnectionsCheckOneBill();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestGiftServer::init()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = m_store->conn();
    seed(c);
    putGift(c, Z1, D001, QString(), "20");
    putGift(c, Z1, D003, QStringLiteral("B1"), "5");
    addMember(c, H001, QStringLiteral("张伟"), "50");
}

void TestGiftServer::cleanup()
{
    m_store.reset();
}

// The running total is rounded to whole points after each line, halves to even.
void TestGiftServer::linePoints_data()
{
    QTest::addColumn<QStringList>("lines");   // "quantity x points"
    QTest::addColumn<QStringList>("totals");
    QTest::newRow("3 x 10, 2 x 5") << QStringList{"3x10", "2x5"} << QStringList{"30", "40"};
    QTest::newRow("halves to even") << QStringList{"1x2.5", "1x1.5"} << QStringList{"2", "4"};
    QTest::newRow("beyond 16 bits") << QStringList{"4000x10"} << QStringList{"40000"};
    QTest::newRow("below a half") << QStringList{"3x0.1", "1x0.6"} << QStringList{"0", "1"};
}

void TestGiftServer::linePoints()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, totals);
    Money total;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList qp = lines[i].split(QLatin1Char('x'));
        total = GiftBill::addLinePoints(total, *Money::parse(qp[0]), *Money::parse(qp[1]));
        QCOMPARE(total, *Money::parse(totals[i]));
    }
    // The server keeps the same figure from the stored lines, whatever the window sent.
    Connection &c = m_store->conn();
    putGift(c, Z1, D001, QString(), "10000");
    GiftBill::Header h = head(No1);
    h.points = m("7");
    QVector<GiftBill::Line> stored;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList qp = lines[i].split(QLatin1Char('x'));
        const QString room = i == 0 ? Z1 : QStringLiteral("Z2");
        stored << GiftBill::Line{D001, QString(), QStringLiteral("HE"), m("1"), *Money::parse(qp[0]), room, *Money::parse(qp[1])};
    }
    save(c, h, stored);
    QCOMPARE(headPoints(c, No1), total);
}

void TestGiftServer::saveAndCheckTakeGiftStock()
{
    Connection &c = m_store->conn();
    GiftBill::Header h = head(No1, 1, QString());
    h.memo = QStringLiteral("展会 'A' %_");
    save(c, h, {line(D001, "3"), line(D003, "15", "5", Z1, QStringLiteral("B1"), QStringLiteral("PI"))});
    // The line's price is its own column, whatever it is.
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT BatchPrice FROM ZpZcFormDetail WHERE MediID = ?"), {D001})), m("1"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Memo FROM ZpZcForm WHERE BSFormNO = ?"), {No1}).toString(), h.memo);
    QCOMPARE(check(c, No1, {nullptr, true}), 0);
    QVERIFY(isChecked(c, No1));
    QCOMPARE(giftMin(c, Z1, D001), m("170"));
    QCOMPARE(giftMin(c, Z1, D003, QStringLiteral("B1")), m("35"));
    // Ordinary stock is not touched; a use other than the member gift takes no points.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Stock")).toInt(), 0);
    QCOMPARE(memberPoints(c, H001), m("50"));
    QCOMPARE(deductions(c, No1), 0);
    // A checked bill is final.
    QVERIFY(refusal([&] { check(c, No1, {nullptr, true}); }).contains(QStringLiteral("已经复核")));
    QVERIFY(refusal([&] { save(c, h, {line(D001, "1")}, false); }).contains(QStringLiteral("已经复核")));
    QCOMPARE(giftMin(c, Z1, D001), m("170"));
}

void TestGiftServer::otherUsesCarryNoPoints()
{
    Connection &c = m_store->conn();
    for (int use : {0, 1, 2}) {
        const QString no = QStringLiteral("ZC20261214000001%1000").arg(use);
        save(c, head(no, use, H001), {line(D001, "3", "10")});
        QCOMPARE(c.scalar(QStringLiteral("SELECT Hyid FROM ZpZcForm WHERE BSFormNO = ?"), {no}).toString(), QString());
        QCOMPARE(headPoints(c, no), Money());
        QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT zpjf FROM ZpZcFormDetail WHERE BSFormNO = ?"), {no})), Money());
    }
}

void TestGiftServer::shortGiftStockStoresNothing()
{
    Connection &c = m_store->conn();
    save(c, head(No1), {line(D001, "3"), line(D003, "6", "5", Z1, QStringLiteral("B1"))});
    QCOMPARE(check(c, No1, {&c, true}), 1);
    QVERIFY(!isChecked(c, No1));
    QCOMPARE(giftMin(c, Z1, D001), m("200"));
    QCOMPARE(memberPoints(c, H001), m("50"));
    QCOMPARE(deductions(c, No1), 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ZpZcStockTaken")).toInt(), 0);
}

// A bundle's part short in the room is refused like an own line when the
// store forbids negative stock, alone or beside the part's own line.
void TestGiftServer::shortBundlePartStoresNothing_data()
{
    QTest::addColumn<QString>("ownBoxes");   // D001 as an own line; empty: none
    QTest::addColumn<QString>("bundles");
    QTest::newRow("bundle alone") << QString() << QStringLiteral("21");
    QTest::newRow("beside its part") << QStringLiteral("3") << QStringLiteral("18");
}

void TestGiftServer::shortBundlePartStoresNothing()
{
    QFETCH(QString, ownBoxes);
    QFETCH(QString, bundles);
    Connection &c = m_store->conn();
    QVector<GiftBill::Line> lines;
    if (!ownBoxes.isEmpty())
        lines << line(D001, ownBoxes.toLatin1().constData());
    lines << line(QStringLiteral("G01"), bundles.toLatin1().constData());
    save(c, head(No1, 1, QString()), lines);
    QCOMPARE(check(c, No1, {nullptr, true}), 1);
    QVERIFY(!isChecked(c, No1));
    QCOMPARE(giftMin(c, Z1, D001), m("200"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ZpZcStockTaken")).toInt(), 0);
}

void TestGiftServer::refusals_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("saler");
    QTest::addColumn<QString>("use");
    QTest::addColumn<QString>("hyId");
    QTest::addColumn<bool>("atCheck");
    QTest::addColumn<QString>("text");
    QTest::newRow("save without right 64") << "0002" << "0001" << "1" << "" << false << "没有此权限";
    QTest::newRow("check without right 64") << "0002" << "0001" << "1" << "" << true << "没有此权限";
    QTest::newRow("disabled salesperson") << "0001" << "0003" << "1" << "" << false << "没有编号为'0003'的销售员";
    QTest::newRow("no salesperson") << "0001" << "" << "1" << "" << false << "请添入销售员编号";
    QTest::newRow("unknown use") << "0001" << "0001" << "4" << "" << false << "使用方式'4'无效";
    QTest::newRow("member gift without member") << "0001" << "0001" << "3" << "" << false << "请输入会员编号";
}

void TestGiftServer::refusals()
{
    QFETCH(QString, user);
    QFETCH(QString, saler);
    QFETCH(QString, use);
    QFETCH(QString, hyId);
    QFETCH(bool, atCheck);
    QFETCH(QString, text);
    Connection &c = m_store->conn();
    GiftBill::Header h = head(No1, use.toInt(), hyId);
    h.salerId = saler;
    if (atCheck) {
        save(c, h, {line(D001, "1")});
        QVERIFY(refusal([&] { check(c, No1, {&c, true}, user); }).contains(text));
        QVERIFY(!isChecked(c, No1));
        QCOMPARE(giftMin(c, Z1, D001), m("200"));
        return;
    }
    QVERIFY(refusal([&] { save(c, h, {line(D001, "1")}, true, user); }).contains(text));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ZpZcForm")).toInt(), 0);
}

void TestGiftServer::inUse()
{
    Connection &c = m_store->conn();
    save(c, head(No1), {line(D001, "1", "10", QStringLiteral("Z2"))});
    QCOMPARE(UseList::firstUse(c, QStringLiteral("HyID"), H001), QStringLiteral("ZpZcForm"));
    QCOMPARE(UseList::firstUse(c, QStringLiteral("StockID"), QStringLiteral("Z2")), QStringLiteral("ZpZcFormDetail"));
}

// The member database is the store's own: the points come off in the check's
// transaction, once; a shortfall refuses the whole check.
void TestGiftServer::memberHere()
{
    Connection &c = m_store->conn();
    const GiftBill::MemberDb here{&c, true};
    save(c, head(No1), {line(D001, "3", "10"), line(D003, "2", "5", Z1, QStringLiteral("B1"))});
    QCOMPARE(headPoints(c, No1), m("40"));
    QCOMPARE(check(c, No1, here), 0);
    QCOMPARE(memberPoints(c, H001), m("10"));
    QCOMPARE(deductions(c, No1), 1);
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT Points FROM HyMoneyBooking WHERE FormNo = ? AND Kind = 2"), {No1})),
             m("40"));
    QVERIFY(!refusal([&] { check(c, No1, here); }).isEmpty());
    QCOMPARE(memberPoints(c, H001), m("10"));

    // 10 points left: a gift of 30 is refused and books nothing.
    const QString no2 = QStringLiteral("ZC202612140000021000");
    save(c, head(no2), {line(D001, "3", "10")});
    QCOMPARE(refusal([&] { check(c, no2, here); }), GiftBill::shortText());
    QVERIFY(!isChecked(c, no2));
    QCOMPARE(giftMin(c, Z1, D001), m("170"));
    QCOMPARE(memberPoints(c, H001), m("10"));
    QCOMPARE(deductions(c, no2), 0);
}

// Another member database: reached first (unreachable or short: refused,
// nothing booked), the points settled once after the check.
void TestGiftServer::memberElsewhere()
{
    Connection &c = m_store->conn();
    MemberStore member;
    addMember(member.conn, H001, QStringLiteral("张伟"), "50");
    save(c, head(No1), {line(D001, "3", "10"), line(D003, "2", "5", Z1, QStringLiteral("B1"))});

    // Unreachable: refused with the member message, nothing booked.
    Connection closed(QStringLiteral("closed"));
    QCOMPARE(refusal([&] { check(c, No1, {&closed, false}); }), GiftBill::unreachableText());
    QCOMPARE(refusal([&] { check(c, No1, {nullptr, false}); }), GiftBill::unreachableText());
    // The member spent the points elsewhere since the save: refused, nothing booked.
    member.conn.exec(QStringLiteral("UPDATE HyInfo SET HyJf = ? WHERE HyID = ?"), {m("39").toStored(), H001});
    QCOMPARE(refusal([&] { check(c, No1, {&member.conn, false}); }), GiftBill::shortText());
    QVERIFY(!isChecked(c, No1));
    QCOMPARE(giftMin(c, Z1, D001), m("200"));

    member.conn.exec(QStringLiteral("UPDATE HyInfo SET HyJf = ? WHERE HyID = ?"), {m("50").toStored(), H001});
    {
        Transaction t(c);
        QCOMPARE(GiftBill::check(c, No1, QStringLiteral("0001"), {&member.conn, false}), 0);
        t.commit();
    }
    // Checked and marked; the member database not touched yet (a crash here
    // leaves the mark for the next run).
    QCOMPARE(c.scalar(QStringLiteral("SELECT HyPending FROM ZpZcForm WHERE BSFormNO = ?"), {No1}).toInt(), 1);
    QCOMPARE(memberPoints(member.conn, H001), m("50"));
    // A run that cannot reach the member database leaves the mark.
    QCOMPARE(GiftBill::settle(c, {&closed, false}, QStringLiteral("0001")).waiting, 1);
    QCOMPARE(GiftBill::settle(c, {&member.conn, false}, QStringLiteral("0001")).deducted, 1);
    QCOMPARE(memberPoints(member.conn, H001), m("10"));
    QCOMPARE(deductions(member.conn, No1), 1);
    QCOMPARE(c.scalar(QStringLiteral("SELECT HyPending FROM ZpZcForm WHERE BSFormNO = ?"), {No1}).toInt(), 0);
    // Marked again as after a crash between the deduction and the clearing:
    // the next run clears it without a second deduction.
    c.exec(QStringLiteral("UPDATE ZpZcForm SET HyPending = 1 WHERE BSFormNO = ?"), {No1});
    QCOMPARE(GiftBill::settle(c, {&member.conn, false}, QStringLiteral("0001")).deducted, 1);
    QCOMPARE(memberPoints(member.conn, H001), m("10"));
    QCOMPARE(deductions(member.conn, No1), 1);
    // The store's own member rows are not the member database's.
    QCOMPARE(memberPoints(c, H001), m("50"));
}

// The member spends the points between the check's read and the settling:
// the member database refuses under its lock and the check is undone exactly.
void TestGiftServer::memberElsewhereRefusedAfterTheCheck()
{
    Connection &c = m_store->conn();
    MemberStore member;
    addMember(member.conn, H001, QStringLiteral("张伟"), "50");
    putGift(c, Z1, QStringLiteral("G01"), QString(), "4");
    save(c, head(No1), {line(D001, "3", "10"), line(QStringLiteral("G01"), "1", "5")});
    {
        Transaction t(c);
        QCOMPARE(GiftBill::check(c, No1, QStringLiteral("0001"), {&member.conn, false}), 0);
        t.commit();
    }
    QCOMPARE(giftMin(c, Z1, D001), m("160"));   // 3 boxes and a bundle's box
    member.conn.exec(QStringLiteral("UPDATE HyInfo SET HyJf = ? WHERE HyID = ?"), {m("20").toStored(), H001});
    const GiftBill::Settled s = GiftBill::settle(c, {&member.conn, false}, QStringLiteral("0001"), No1);
    QCOMPARE(s.undone, QStringList{No1});
    QVERIFY(!isChecked(c, No1));
    QCOMPARE(giftMin(c, Z1, D001), m("200"));
    QCOMPARE(giftMin(c, Z1, D003, QStringLiteral("B1")), m("50"));
    QCOMPARE(memberPoints(member.conn, H001), m("20"));
    QCOMPARE(deductions(member.conn, No1), 0);
    // Checked again once the points are there: one deduction.
    member.conn.exec(QStringLiteral("UPDATE HyInfo SET HyJf = ? WHERE HyID = ?"), {m("40").toStored(), H001});
    QCOMPARE(check(c, No1, {&member.conn, false}), 0);
    QCOMPARE(memberPoints(member.conn, H001), m("5"));
    QCOMPARE(deductions(member.conn, No1), 1);
    QCOMPARE(giftMin(c, Z1, D001), m("160"));
}

// The settling holds the bill's header while it asks the member database: a
// member row another session keeps locked must not hold the bill (and on the
// embedded engine the whole store) without end, even on a member connection
// set up without a time limit. It gives up within a limit and leaves the mark
// for the next run.
void TestGiftServer::settleGivesUpOnABusyMemberDatabase()
{
    Connection &c = m_store->conn();
    MemberStore member;
    addMember(member.conn, H001, QStringLiteral("张伟"), "50");
    save(c, head(No1), {line(D001, "3", "10")});
    {
        Transaction t(c);
        QCOMPARE(GiftBill::check(c, No1, QStringLiteral("0001"), {&member.conn, false}), 0);
        t.commit();
    }
    Connection holder(QStringLiteral("holder"));
    QVERIFY(holder.open(member.db.values()));
    holder.begin();
    holder.exec(QStringLiteral("UPDATE HyInfo SET HyJf = HyJf WHERE HyID = ?"), {H001});

    std::atomic<bool> done{false}, released{false}, endedFirst{false};
    std::atomic<int> waiting{-1};
    std::thread settler([&] {
        // A member connection set up without a time limit of its own.
        ConnValues unlimited = member.db.values();
        unlimited.timeout.clear();
        Connection store(QStringLiteral("settleStore")), hy(QStringLiteral("settleMember"));
        if (store.open(m_store->db.values()) && hy.open(unlimited)) {
            try {
                waiting = GiftBill::settle(store, {&hy, false}, QStringLiteral("0001"), No1).waiting;
            } catch (const DbError &) {
            }
        }
        endedFirst = !released.load();
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done.load() && clock.elapsed() < 40000)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    released = true;
    holder.rollback();
    settler.join();
    QVERIFY(endedFirst.load());
    QCOMPARE(waiting.load(), 1);
    QCOMPARE(c.scalar(QStringLiteral("SELECT HyPending FROM ZpZcForm WHERE BSFormNO = ?"), {No1}).toInt(), 1);
    QCOMPARE(memberPoints(member.conn, H001), m("50"));
    // Once the member row is free the next run takes the points once.
    QCOMPARE(GiftBill::settle(c, {&member.conn, false}, QStringLiteral("0001")).deducted, 1);
    QCOMPARE(memberPoints(member.conn, H001), m("20"));
    QCOMPARE(deductions(member.conn, No1), 1);
}

void TestGiftServer::twoConnectionsCheckOneBill()
{
    Connection &c = m_store->conn();
    save(c, head(No1), {line(D001, "3", "10"), line(D003, "2", "5", Z1, QStringLiteral("B1"))});
    std::atomic<int> ok{0}, refused{0}, ready{0};
    auto worker = [&](int id) {
        Connection conn(QStringLiteral("check%1").arg(id));
        if (!conn.open(m_store->db.values()))
            return;
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            Transaction t(conn);
            if (GiftBill::check(conn, No1, QStringLiteral("0001"), {&conn, true}) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                t.commit();
                ++ok;
            }
        } catch (const DbError &) {
            ++refused;
        }
        conn.close();
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    QCOMPARE(ok.load(), 1);
    QCOMPARE(refused.load(), 1);
    QCOMPARE(giftMin(c, Z1, D001), m("170"));
    QCOMPARE(memberPoints(c, H001), m("10"));
    QCOMPARE(deductions(c, No1), 1);
}

QTEST_GUILESS_MAIN(TestGiftServer)
#include "tst_gift_server.moc"
