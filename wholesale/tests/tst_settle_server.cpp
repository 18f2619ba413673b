// Client settlements on the database side, on the engine under test: how a
// check spreads a settled amount over a bill's lines in fen, the signs kept
// for returns, the by-line bills, what the saves and checks refuse with
// nothing booked, the client's balance after a mixed script, two
// workstations, and the print rows.
#include "ClientSettleFixture.h"
#include "SettleBills.h"
#include "TestSupport.h"

#include <QtTest>
#include <mutex>
#include <thread>

using namespace ClientSettleFixture;

namespace {
// The prefix tells the kind of document: BS a sale, BT a return, BJ a settlement by bill, BM a
// settlement by line. The tests share these numbers, which works because init() gives each of them
// a new store.
const QString C01 = QStringLiteral("C01");
const QString C02 = QStringLiteral("C02");
const QString K01 = QStringLiteral("K01");
const QString B1 = QStringLiteral("B1");
const QString BS1 = QStringLiteral("BS202612140000011000");
const QString BS2 = QStringLiteral("BS202612140000021000");
const QString BS3 = QStringLiteral("BS202612140000031000");
const QString BT1 = QStringLiteral("BT202612140000011000");
const QString BT2 = QStringLiteral("BT202612140000021000");
const QString BJ1 = QStringLiteral("BJ202612140000011000");
const QString BJ2 = QStringLiteral("BJ202612140000021000");
const QString BM1 = QStringLiteral("BM202612140000011000");
const QString BM2 = QStringLiteral("BM202612140000021000");

// Gives the text of the DbError that `fn` throws, or an empty string if it goes through, so a test
// looking for a message fails when nothing was refused. Other exception types pass through.
QString refusal(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const DbError &e) {
        return e.text();
    }
    return QString();
}

// SaleMoney - THMoney - SettleMoney - EraseMoney against the signed open
// amounts the view shows, and the booking's own reading of each bill.
void verifyBalance(Connection &c, const QString &client)
{
    // The client's booked totals are the reference for both readings below. A failing QCOMPARE in
    // this helper returns from the helper alone: the test is marked failed, but its caller carries
    // on.
    const Money balance = clientMoney(c, client, "SaleMoney") - clientMoney(c, client, "THMoney")
                          - clientMoney(c, client, "SettleMoney") - clientMoney(c, client, "EraseMoney");
    Money shown;
    const RowSet rs = DataEnv::instance().open(QStringLiteral("SelBSBTFormNo"), {client});
    // openOf gives signed text, negative for a return, so a plain sum is enough here. For a fully
    // settled bill it gives an empty string, so the loop relies on the view listing open bills.
    for (int i = 0; i < rs.count(); ++i)
        shown += *Money::parse(openOf(rs.value(i, 0).toString()));
    QCOMPARE(shown.toString(2), balance.toString(2));
    Money booked;
    // Here the open amount comes without its sign and isReturn tells the direction, so returns are
    // subtracted by hand.
    for (const auto &b : SettleBills::openBills(c, client, QString(), SettleBills::Partner::Client))
        booked += b.isReturn ? -b.open() : b.open();
    QCOMPARE(booked.toString(2), balance.toString(2));
    // A bill with nothing open is marked settled.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm F WHERE F.ClientID = ? AND F.CheckerID <> '' AND F.jkover <> 1 "
                                     "AND NOT EXISTS (SELECT 1 FROM BSFormDetail D WHERE D.BSFormNO = F.BSFormNO "
                                     "AND D.jkover <> 1 AND D.Amount <> D.settlemoney)"),
                      {client})
                 .toInt(),
             0);
    // The same for returns, whose line amount is THMoney instead of Amount. A line counts as open
    // while its jkover is not 1 and its settled amount differs from its amount; a checked return
    // without such a line has to carry jkover 1.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BTForm F WHERE F.ClientID = ? AND F.CheckerID <> '' AND F.jkover <> 1 "
                                     "AND NOT EXISTS (SELECT 1 FROM BTFormDetail D WHERE D.BTFormNO = F.BTFormNO "
                                     "AND D.jkover <> 1 AND D.THMoney <> D.settlemoney)"),
                      {client})
                 .toInt(),
             0);
}
}

class TestClientSettleServer : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again for each data row, so no booking
    // carries over from one refusal case to the next.
    void init()
    {
        m_store = std::make_unique<TestStore>();
        ClientSettleFixture::seed(m_store->conn());
    }
    void cleanup() { m_store.reset(); }

    void spreadsInFenAndOffersTheRest();
    void returnsKeepTheirSigns();
    void byLineReturn();
    void refusals_data();
    void refusals();
    void balanceAfterAMixedScript();
    void oneCheckOfTwoWorkstations();
    void opposingSettlementsDoNotDeadlock();
    void printRows();

private:
    // Owns the store behind the `c` reference that the tests take from conn(); that reference is
    // valid until cleanup() resets the pointer.
    std::unique_ptr<TestStore> m_store;
};

// 50.00 over 33.33, 33.33, 33.34: the lines take it in order; a by-line
// settlement then offers the rest of the second line and the third.
void TestClientSettleServer::spreadsInFenAndOffersTheRest()
{
    Connection &c = m_store->conn();
    // Each amount becomes one line of the bill; the second and third lines carry the drugs D003
    // and D005, as the offers below show.
    sale(c, BS1, {"33.33", "33.33", "33.34"});
    QCOMPARE(openOf(BS1), QStringLiteral("100.00"));
    // The four amounts of a settled bill are due, settled, left open and written off; here 100 =
    // 50 + 50 + 0.
    saveBJ(c, BJ1, C01, {{BS1, m("100"), m("50"), m("50"), Money()}});
    QCOMPARE(checkBy(c, QStringLiteral("BJFormCheck"), BJ1), 0);
    // The first line takes its full 33.33, the second the remaining 50.00 - 33.33 = 16.67, and the
    // third gets nothing.
    QCOMPARE(lineSettled(c, BS1), (QStringList{"33.33", "16.67", "0.00"}));
    QCOMPARE(openOf(BS1), QStringLiteral("50.00"));
    QCOMPARE(clientMoney(c, C01, "SettleMoney"), m("50"));

    const RowSet offered = DataEnv::instance().open(QStringLiteral("SelBJkmSourceLines"), {BS1, C01});
    // The first line is fully settled and no longer offered. The second still has 33.33 - 16.67 =
    // 16.66 open, the third its whole 33.34.
    QCOMPARE(offered.count(), 2);
    QCOMPARE(offered.text(0, QStringLiteral("mediid")), QStringLiteral("D003"));
    QCOMPARE(Money::fromStored(offered.value(0, QStringLiteral("restmoney"))), m("16.66"));
    QCOMPARE(Money::fromStored(offered.value(1, QStringLiteral("restmoney"))), m("33.34"));
    QCOMPARE(offered.text(1, QStringLiteral("stockid")), K01);
    // 16.66 + 33.34 = 50.00 is exactly what the settlement by bill left open, so this check closes
    // the bill.
    saveBM(c, BM1, BS1, C01,
           {{QStringLiteral("D003"), B1, K01, m("16.66"), m("16.66"), Money(), Money()},
            {QStringLiteral("D005"), B1, K01, m("33.34"), m("33.34"), Money(), Money()}});
    QCOMPARE(checkBy(c, QStringLiteral("bJkmFormCheck"), BM1), 0);
    QCOMPARE(openOf(BS1), QString());
    QCOMPARE(c.scalar(QStringLiteral("SELECT jkover FROM BSForm WHERE BSFormNO = ?"), {BS1}).toInt(), 1);
    // The by-line settlement is marked too, as none of its lines leaves anything open;
    // byLineReturn shows the flag staying 0 when something does.
    QCOMPARE(c.scalar(QStringLiteral("SELECT jkover FROM bjkmform WHERE jkmformno = ?"), {BM1}).toInt(), 1);
    QVERIFY(DataEnv::instance().open(QStringLiteral("SelBJkmSourceLines"), {BS1, C01}).isEmpty());
    verifyBalance(c, C01);
}

// A return line is stored absolute with the write-off signed and loads
// negative again; the header keeps the signed sums; the check books the
// signed totals on the client.
void TestClientSettleServer::returnsKeepTheirSigns()
{
    Connection &c = m_store->conn();
    sale(c, BS1, {"200"});
    giveBack(c, BT1, BS1, "100");
    sale(c, BS2, {"100"});
    QCOMPARE(openOf(BT1), QStringLiteral("-100.00"));
    // Both lines balance in their own sign: 100 = 80 + 20 written off, and -100 = -80 - 20 left
    // open.
    saveBJ(c, BJ1, C01,
           {{BS2, m("100"), m("80"), Money(), m("20")}, {BT1, m("-100"), m("-80"), m("-20"), Money()}});
    const RowSet stored = c.query(QStringLiteral("SELECT RestMoney, SettleMoney, LastMoney, EraseMoney FROM BJFormDetail "
                                                 "WHERE FormNo = ?"),
                                  {BT1});
    // The detail row holds the return's due, settled and open amounts as positive numbers; the
    // minus signs come back in LoadBJFormDetail below.
    QCOMPARE(Money::fromStored(stored.value(0, 0)), m("100"));
    QCOMPARE(Money::fromStored(stored.value(0, 1)), m("80"));
    QCOMPARE(Money::fromStored(stored.value(0, 2)), m("20"));
    QCOMPARE(Money::fromStored(stored.value(0, 3)), Money());
    const RowSet head = c.query(QStringLiteral("SELECT RestMoney, SettleMoney, LastMoney, EraseMoney FROM BJForm WHERE BJFormNO = ?"),
                                {BJ1});
    // The header adds the signed lines: due 100 - 100 = 0, settled 80 - 80 = 0, open 0 - 20 = -20,
    // written off 20 + 0 = 20.
    QCOMPARE(Money::fromStored(head.value(0, 0)), Money());
    QCOMPARE(Money::fromStored(head.value(0, 1)), Money());
    QCOMPARE(Money::fromStored(head.value(0, 2)), m("-20"));
    QCOMPARE(Money::fromStored(head.value(0, 3)), m("20"));
    const RowSet loaded = DataEnv::instance().open(QStringLiteral("LoadBJFormDetail"), {BJ1});
    // Row 1 is the return, the second line handed to the save.
    QCOMPARE(loaded.text(1, QStringLiteral("FormNo")), BT1);
    QCOMPARE(Money::fromStored(loaded.value(1, QStringLiteral("SaleMoney"))), m("-100"));
    QCOMPARE(Money::fromStored(loaded.value(1, QStringLiteral("RestMoney"))), m("-100"));
    QCOMPARE(Money::fromStored(loaded.value(1, QStringLiteral("SettleMoney"))), m("-80"));
    QCOMPARE(Money::fromStored(loaded.value(1, QStringLiteral("LastMoney"))), m("-20"));

    QCOMPARE(checkBy(c, QStringLiteral("BJFormCheck"), BJ1), 0);
    QCOMPARE(openOf(BS2), QString());
    QCOMPARE(openOf(BT1), QStringLiteral("-20.00"));
    // 80 taken on the sale and 80 given back cancel out. The client's balance is then 300 - 100 -
    // 0 - 20 = 180, matching 200.00 open on the first sale less 20.00 on the return.
    QCOMPARE(clientMoney(c, C01, "SettleMoney"), Money());
    QCOMPARE(clientMoney(c, C01, "EraseMoney"), m("20"));
    verifyBalance(c, C01);
}

// A return line due -50.00 settled -30.00 by line: stored signed, booked as
// 30 on the line, -20.00 offered next.
void TestClientSettleServer::byLineReturn()
{
    Connection &c = m_store->conn();
    sale(c, BS1, {"80"});
    giveBack(c, BT1, BS1, "50");
    const RowSet offered = DataEnv::instance().open(QStringLiteral("SelBJkmSourceLines"), {BT1, C01});
    QCOMPARE(offered.count(), 1);
    QCOMPARE(Money::fromStored(offered.value(0, QStringLiteral("formmoney"))), m("-50"));
    QCOMPARE(Money::fromStored(offered.value(0, QStringLiteral("restmoney"))), m("-50"));
    // Another client's bill offers nothing.
    QVERIFY(DataEnv::instance().open(QStringLiteral("SelBJkmSourceLines"), {BT1, C02}).isEmpty());
    saveBM(c, BM1, BT1, C01, {{QStringLiteral("D001"), B1, K01, m("-50"), m("-30"), m("-20"), Money()}});
    // The query needs no WHERE because this settlement is the only by-line one in the new store.
    // Unlike the by-bill detail, the by-line detail keeps the minus signs.
    const RowSet stored = c.query(QStringLiteral("SELECT restmoney, settlemoney, lastmoney, jkover FROM bjkmformdetail"));
    QCOMPARE(Money::fromStored(stored.value(0, 0)), m("-50"));
    QCOMPARE(Money::fromStored(stored.value(0, 1)), m("-30"));
    QCOMPARE(Money::fromStored(stored.value(0, 2)), m("-20"));
    QCOMPARE(stored.value(0, 3).toInt(), 0);
    QCOMPARE(checkBy(c, QStringLiteral("bJkmFormCheck"), BM1), 0);
    // The check turns the stored -30 into a positive 30.00 on the return's own line; the source
    // view then works out -50 + 30 = -20 as the next due.
    QCOMPARE(lineSettled(c, BT1), QStringList{QStringLiteral("30.00")});
    QCOMPARE(Money::fromStored(DataEnv::instance().open(QStringLiteral("SelBJkmSourceLines"), {BT1, C01})
                                   .value(0, QStringLiteral("restmoney"))),
             m("-20"));
    // Money given back counts as negative settlement, so the balance is 80 - 50 + 30 = 60: 80
    // still open on the sale less 20 on the return.
    QCOMPARE(clientMoney(c, C01, "SettleMoney"), m("-30"));
    // Although checked, the settlement isn't marked, because its line leaves 20.00 of the return
    // open.
    QCOMPARE(c.scalar(QStringLiteral("SELECT jkover FROM bjkmform WHERE jkmformno = ?"), {BM1}).toInt(), 0);
    const RowSet loaded = DataEnv::instance().open(QStringLiteral("LoadBJkmFormDetail"), {BM1});
    QCOMPARE(Money::fromStored(loaded.value(0, QStringLiteral("formmoney"))), m("-50"));
    QCOMPARE(Money::fromStored(loaded.value(0, QStringLiteral("lastmoney"))), m("-20"));
    verifyBalance(c, C01);
}

void TestClientSettleServer::refusals_data()
{
    // `kind` picks the branch in refusals() that prepares the bills and the refused action;
    // `message` is a part of the expected error text, not the whole. A new row needs a branch of
    // its own, because without one `act` stays empty and calling it throws std::bad_function_call,
    // which refusal() doesn't catch.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("a bill of another client") << "otherClient" << "不是此批发客户的单据";
    QTest::newRow("an unchecked bill") << "unchecked" << "没有复核";
    QTest::newRow("a settled bill") << "settled" << "已经结款";
    // One fen over is enough: 100.01 against 100, refused at the save.
    QTest::newRow("saved for more than is due") << "saveTooMuch" << "结款金额大于应结金额";
    QTest::newRow("a second settlement that would overpay") << "overpay" << "结款金额大于应结金额";
    QTest::newRow("a due that another check has changed since") << "staleDue" << "应结金额100.00与未结金额90.00不符";
    QTest::newRow("a second check") << "secondCheck" << "已经复核";
    // The amounts add up, 50 + 30 + 20 = 100, so what is refused is the mix: a line that writes
    // something off may not leave something open as well.
    QTest::newRow("a write-off leaving something open") << "eraseAndOpen" << "抹零后剩余金额应为0";
    // 33.335 + 66.665 makes exactly 100, so the third decimal is the only thing wrong with the
    // line.
    QTest::newRow("an amount finer than the fen") << "subFen" << "结款金额无效";
    // Likewise 59.9999 + 40.0001 makes exactly 100.
    QTest::newRow("a by-line amount finer than the fen") << "subFenByLine" << "结款金额无效";
    QTest::newRow("a by-line line not on the bill") << "lineNotOnBill" << "没有药品";
    // The drug is on the bill, but under K01 and not K02; the message is the same as for a drug
    // that isn't there at all.
    QTest::newRow("a by-line line of another room") << "lineOtherRoom" << "没有药品";
    QTest::newRow("a save without right 30") << "noSaveRight" << "没有此权限";
    QTest::newRow("a check without right 31") << "noCheckRight" << "没有此权限";
}

void TestClientSettleServer::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Connection &c = m_store->conn();
    // BS1 is the checked bill that most cases settle, BS2 belongs to the other client, and BS3 is
    // left unchecked by the last argument.
    sale(c, BS1, {"100"});
    sale(c, BS2, {"100"}, C02);
    sale(c, BS3, {"100"}, C01, false);
    // States the due as 100 whatever has been booked since and leaves the rest open: "80" gives
    // 100, 80, 20, 0. The staleDue case depends on that fixed due.
    auto settleBS1 = [&](const QString &no, const char *amount) {
        saveBJ(c, no, C01, {{BS1, m("100"), m(amount), m("100") - m(amount), Money()}});
    };
    std::function<void()> act;
    if (kind == QLatin1String("otherClient"))
        act = [&] { saveBJ(c, BJ1, C01, {{BS2, m("100"), m("100"), Money(), Money()}}); };
    else if (kind == QLatin1String("unchecked"))
        act = [&] { saveBJ(c, BJ1, C01, {{BS3, m("100"), m("100"), Money(), Money()}}); };
    else if (kind == QLatin1String("settled")) {
        // The whole 100 is booked first, so even a further 10 is refused, already at the save.
        settleBS1(BJ1, "100");
        QCOMPARE(checkBy(c, QStringLiteral("BJFormCheck"), BJ1), 0);
        act = [&] { settleBS1(BJ2, "10"); };
    } else if (kind == QLatin1String("saveTooMuch"))
        act = [&] { saveBJ(c, BJ1, C01, {{BS1, m("100"), m("100.01"), Money(), Money()}}); };
    else if (kind == QLatin1String("overpay")) {
        // Both saves pass because a save alone books nothing and 100 is still due at each. The
        // first check leaves 20 open, so the refusal of the second 80 comes at its check.
        settleBS1(BJ1, "80");
        settleBS1(BJ2, "80");
        QCOMPARE(checkBy(c, QStringLiteral("BJFormCheck"), BJ1), 0);
        act = [&] { checkBy(c, QStringLiteral("BJFormCheck"), BJ2); };
    } else if (kind == QLatin1String("staleDue")) {
        // Booking 10 leaves 90 due while the next save still states 100; the message names both
        // figures.
        settleBS1(BJ1, "10");
        QCOMPARE(checkBy(c, QStringLiteral("BJFormCheck"), BJ1), 0);
        act = [&] { settleBS1(BJ2, "80"); };
    } else if (kind == QLatin1String("secondCheck")) {
        settleBS1(BJ1, "80");
        QCOMPARE(checkBy(c, QStringLiteral("BJFormCheck"), BJ1), 0);
        act = [&] { checkBy(c, QStringLiteral("BJFormCheck"), BJ1); };
    } else if (kind == QLatin1String("eraseAndOpen"))
        act = [&] { saveBJ(c, BJ1, C01, {{BS1, m("100"), m("50"), m("30"), m("20")}}); };
    else if (kind == QLatin1String("subFen"))
        act = [&] { saveBJ(c, BJ1, C01, {{BS1, m("100"), m("33.335"), m("66.665"), Money()}}); };
    else if (kind == QLatin1String("subFenByLine"))
        act = [&] { saveBM(c, BM1, BS1, C01, {{QStringLiteral("D001"), B1, K01, m("100"), m("59.9999"), Money(), m("40.0001")}}); };
    else if (kind == QLatin1String("lineNotOnBill"))
        act = [&] { saveBM(c, BM1, BS1, C01, {{QStringLiteral("D003"), B1, K01, m("10"), m("10"), Money(), Money()}}); };
    else if (kind == QLatin1String("lineOtherRoom"))
        act = [&] {
            saveBM(c, BM1, BS1, C01, {{QStringLiteral("D001"), B1, QStringLiteral("K02"), m("10"), m("10"), Money(), Money()}});
        };
    else if (kind == QLatin1String("noSaveRight"))
        act = [&] { saveBJ(c, BJ1, C01, {{BS1, m("100"), m("100"), Money(), Money()}}, QStringLiteral("0008")); };
    else if (kind == QLatin1String("noCheckRight")) {
        // User 0007 may save, so this preparation goes through and the missing right shows at the
        // check alone.
        saveBJ(c, BJ1, C01, {{BS1, m("100"), m("100"), Money(), Money()}}, QStringLiteral("0007"));
        act = [&] { checkBy(c, QStringLiteral("BJFormCheck"), BJ1, QStringLiteral("0007")); };
    }
    // Read after the preparation and before the refused action, so amounts a case has booked on
    // purpose, such as the first 80 of overpay, belong to the baseline.
    const QStringList settledBefore = lineSettled(c, BS1);
    const Money settleBefore = clientMoney(c, C01, "SettleMoney");
    const Money eraseBefore = clientMoney(c, C01, "EraseMoney");
    const QString text = refusal(act);
    QVERIFY2(text.contains(message), qPrintable(text));
    QCOMPARE(lineSettled(c, BS1), settledBefore);
    // No case settles this bill successfully, so its line has to stand at zero whatever the kind.
    QCOMPARE(lineSettled(c, BS2), QStringList{QStringLiteral("0.00")});
    QCOMPARE(clientMoney(c, C01, "SettleMoney"), settleBefore);
    QCOMPARE(clientMoney(c, C01, "EraseMoney"), eraseBefore);
    QCOMPARE(clientMoney(c, C02, "SettleMoney"), Money());
    // A refused check leaves its settlement unchecked.
    if (kind == QLatin1String("noCheckRight") || kind == QLatin1String("overpay"))
        QCOMPARE(c.scalar(QStringLiteral("SELECT CheckerID FROM BJForm WHERE BJFormNO = ?"),
                          {kind == QLatin1String("overpay") ? BJ2 : BJ1})
                     .toString()
                     .trimmed(),
                 QString());
    // Beyond the unchanged figures, the totals and the open bills still have to agree after the
    // refusal.
    verifyBalance(c, C01);
}

// Sales, returns and settlements of both kinds for two clients: after every
// check each client's balance is the signed sum of what is still open.
void TestClientSettleServer::balanceAfterAMixedScript()
{
    Connection &c = m_store->conn();
    // The lines add up to 100.00, the due that the first settlement below names for this bill.
    sale(c, BS1, {"33.33", "45.67", "21"});
    sale(c, BS2, {"150", "12.5"}, C02);
    giveBack(c, BT1, BS1, "33.33");
    giveBack(c, BT2, BS2, "60", C02);
    sale(c, BS3, {"99.99"});
    verifyBalance(c, C01);
    verifyBalance(c, C02);

    // Closes the sale with 70 + 30 written off and takes 10 of the return, leaving -23.33 for the
    // by-line settlement further down.
    saveBJ(c, BJ1, C01, {{BS1, m("100"), m("70"), Money(), m("30")}, {BT1, m("-33.33"), m("-10"), m("-23.33"), Money()}});
    QCOMPARE(checkBy(c, QStringLiteral("BJFormCheck"), BJ1), 0);
    verifyBalance(c, C01);
    // The first line closes with 100 + 50 written off. The second pays 2.5 of 12.5, and its open
    // 10 is the due that BJ2 settles by bill.
    saveBM(c, BM1, BS2, C02,
           {{QStringLiteral("D001"), B1, K01, m("150"), m("100"), Money(), m("50")},
            {QStringLiteral("D003"), B1, K01, m("12.5"), m("2.5"), m("10"), Money()}});
    QCOMPARE(checkBy(c, QStringLiteral("bJkmFormCheck"), BM1), 0);
    verifyBalance(c, C02);
    // -20 and the written-off -3.33 use up the -23.33, so the return is closed by a settlement of
    // each kind.
    saveBM(c, BM2, BT1, C01, {{QStringLiteral("D001"), B1, K01, m("-23.33"), m("-20"), Money(), m("-3.33")}});
    QCOMPARE(checkBy(c, QStringLiteral("bJkmFormCheck"), BM2), 0);
    saveBJ(c, BJ2, C02, {{BS2, m("10"), m("10"), Money(), Money()}, {BT2, m("-60"), m("-60"), Money(), Money()}});
    QCOMPARE(checkBy(c, QStringLiteral("BJFormCheck"), BJ2), 0);
    verifyBalance(c, C01);
    verifyBalance(c, C02);
    QCOMPARE(openOf(BT1), QString());
    QCOMPARE(openOf(BS2), QString());
    // This sale is in no settlement, so it makes up the client's whole balance: 199.99 - 33.33 -
    // 40 - 26.67 = 99.99.
    QCOMPARE(openOf(BS3), QStringLiteral("99.99"));
    // Settled 70 - 10 - 20 = 40; written off 30 - 3.33 = 26.67.
    QCOMPARE(clientMoney(c, C01, "SettleMoney"), m("40"));
    QCOMPARE(clientMoney(c, C01, "EraseMoney"), m("26.67"));
    // 100 + 2.5 by line, then 10 - 60 by bill, gives 52.5.
    QCOMPARE(clientMoney(c, C02, "SettleMoney"), m("52.5"));
}

// Two workstations check one settlement at once: it is booked once.
void TestClientSettleServer::oneCheckOfTwoWorkstations()
{
    Connection &c = m_store->conn();
    sale(c, BS1, {"100"});
    saveBJ(c, BJ1, C01, {{BS1, m("100"), m("60"), m("40"), Money()}});
    const ConnValues values = m_store->db.values();
    QStringList errors;
    std::mutex errorsLock;
    // Runs on its own thread with its own connection. A DbError has to be caught in here, since an
    // exception leaving a std::thread function ends the process; the text goes into the shared
    // list under the lock.
    auto checker = [&](const QString &name) {
        try {
            Connection cc(name);
            // A failed open is thrown as a DbError so that it lands in the list too and can't pass
            // for a successful check.
            if (!cc.open(values))
                throw DbError(QStringLiteral("not opened"));
            {
                // The inner scope ends the transaction before the connection is closed.
                Transaction t(cc);
                Procedures::call(cc, QStringLiteral("hsp_BJFormCheck"), {BJ1, QStringLiteral("0001"), 0});
                t.commit();
            }
            cc.close();
        } catch (const DbError &e) {
            const std::lock_guard<std::mutex> g(errorsLock);
            errors << e.text();
        }
    };
    // The main connection holds the settlement's row while both checkers start, and the commit
    // below lets them go once two waiters are seen. Without the hold, one check could finish
    // before the other began and the two would never compete.
    c.begin();
    c.scalar(QStringLiteral("SELECT BJFormNO FROM BJForm WHERE BJFormNO = ?") + Dialect::forUpdate(c.engine()), {BJ1});
    std::thread a(checker, QStringLiteral("ws1"));
    std::thread b(checker, QStringLiteral("ws2"));
    waitForLockWaiters(c, 2);
    c.commit();
    a.join();
    b.join();
    // Exactly one has to lose: no error would mean it was booked twice, two that it wasn't booked
    // at all.
    QVERIFY2(errors.count() == 1, qPrintable(errors.join(QLatin1Char('\n'))));
    // The loser either finds the settlement already checked or, on SQLite, may fail to get the
    // lock and report the database as locked.
    QVERIFY2(errors.first().contains(QStringLiteral("已经复核")) || errors.first().contains(QStringLiteral("database is locked")),
             qPrintable(errors.first()));
    QCOMPARE(lineSettled(c, BS1), QStringList{QStringLiteral("60.00")});
    QCOMPARE(clientMoney(c, C01, "SettleMoney"), m("60"));
}

// Two settlements naming the same two bills in opposite order, checked on
// two workstations at once: both book, neither deadlocks.
void TestClientSettleServer::opposingSettlementsDoNotDeadlock()
{
    Connection &c = m_store->conn();
    sale(c, BS1, {"100"});
    sale(c, BS2, {"100"});
    // Both settlements are saved while each bill is due 100. The one checked second then meets a
    // due of 90, which its 10 still fits.
    saveBJ(c, BJ1, C01, {{BS1, m("100"), m("10"), m("90"), Money()}, {BS2, m("100"), m("10"), m("90"), Money()}});
    saveBJ(c, BJ2, C01, {{BS2, m("100"), m("10"), m("90"), Money()}, {BS1, m("100"), m("10"), m("90"), Money()}});
    // Holds both bills so that the two checks are under way together before either can book; the
    // commit after the wait releases them at once.
    c.begin();
    for (const QString &no : {BS1, BS2})
        c.scalar(QStringLiteral("SELECT BSFormNO FROM BSForm WHERE BSFormNO = ?") + Dialect::forUpdate(c.engine()), {no});
    const ConnValues values = m_store->db.values();
    QStringList errors;
    std::mutex errorsLock;
    // The settlement number also serves as the connection name and as the prefix that tells whose
    // error is in the list.
    auto checker = [&](const QString &no) {
        try {
            Connection cc(no);
            if (!cc.open(values))
                throw DbError(QStringLiteral("not opened"));
            {
                Transaction t(cc);
                Procedures::call(cc, QStringLiteral("hsp_BJFormCheck"), {no, QStringLiteral("0001"), 0});
                t.commit();
            }
            cc.close();
        } catch (const DbError &e) {
            const std::lock_guard<std::mutex> g(errorsLock);
            errors << no + QStringLiteral(": ") + e.text();
        }
    };
    std::thread a(checker, BJ1);
    std::thread b(checker, BJ2);
    waitForLockWaiters(c, 2);
    c.commit();
    a.join();
    b.join();
    // Unlike in the test before, no error is accepted here, not even one about a lock, because
    // both settlements have to be booked.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    // Two settlements of two bills at 10 each make 40, and each bill's line receives 10 from both,
    // 20.00.
    QCOMPARE(clientMoney(c, C01, "SettleMoney"), m("40"));
    QCOMPARE(lineSettled(c, BS1), QStringList{QStringLiteral("20.00")});
    QCOMPARE(lineSettled(c, BS2), QStringList{QStringLiteral("20.00")});
}

// By bill: a return's amounts negative and the printed remainder due less
// settled and written off; by line: the thirteen columns with the source
// line's amount.
void TestClientSettleServer::printRows()
{
    Connection &c = m_store->conn();
    sale(c, BS1, {"100"});
    giveBack(c, BT1, BS1, "30");
    // Saved but not checked in this test: the print rows and browse lists below show the saved
    // amounts, and the return stays due in full for the by-line settlement further down.
    saveBJ(c, BJ1, C01, {{BS1, m("100"), m("80"), Money(), m("20")}, {BT1, m("-30"), m("-20"), Money(), m("-10")}});
    const RowSet rows = DataEnv::instance().open(QStringLiteral("RptBatchJK"), {BJ1});
    QCOMPARE(rows.count(), 2);
    // 100.00 due, 80.00 paid and 20.00 written off: nothing remains; nor of
    // the return, 30.00 due back, 20.00 paid back and 10.00 written off.
    QCOMPARE(rows.text(0, QStringLiteral("剩余金额")), QStringLiteral("0.00"));
    QCOMPARE(rows.text(1, QStringLiteral("应结金额")), QStringLiteral("-30.00"));
    QCOMPARE(rows.text(1, QStringLiteral("结款金额")), QStringLiteral("-20.00"));
    QCOMPARE(rows.text(1, QStringLiteral("抹零金额")), QStringLiteral("-10.00"));
    QCOMPARE(rows.text(1, QStringLiteral("剩余金额")), QStringLiteral("0.00"));
    // Names the same return at its full -30, which the save accepts because BJ1 has booked
    // nothing.
    saveBM(c, BM1, BT1, C01, {{QStringLiteral("D001"), B1, K01, m("-30"), m("-25"), m("-5"), Money()}});
    const RowSet byLine = DataEnv::instance().open(QStringLiteral("RptClientJKByMedi"), {BM1});
    QCOMPARE(byLine.count(), 1);
    QCOMPARE(byLine.text(0, QStringLiteral("批发金额")), QStringLiteral("-30.00"));
    QCOMPARE(byLine.text(0, QStringLiteral("结款金额")), QStringLiteral("-25.00"));
    QCOMPARE(byLine.text(0, QStringLiteral("剩余金额")), QStringLiteral("-5.00"));
    // The price is printed with three decimals and without a minus sign, while the amounts have
    // two and carry the return's sign.
    QCOMPARE(byLine.text(0, QStringLiteral("价格")), QStringLiteral("30.000"));

    // The browse lists: the client named, amounts as Money, a by-line bill's source bill.
    const QString clientName = c.scalar(QStringLiteral("SELECT ClientName FROM Client WHERE ClientID = ?"), {C01}).toString();
    const RowSet byBills = Procedures::call(c, QStringLiteral("Lsp_BrowBJForm"), QVariantList{}).rows;
    QCOMPARE(byBills.count(), 1);
    QCOMPARE(QStringList({byBills.text(0, QStringLiteral("单据号")), byBills.text(0, QStringLiteral("批发客户"))}),
             QStringList({BJ1, clientName}));
    // Signed header sums, due 100 - 30 = 70 and settled 80 - 20 = 60. QVariant::value gives a
    // default Money when the cell holds something that can't be converted, so an unsuitable type
    // fails here as well.
    QCOMPARE(byBills.value(0, QStringLiteral("应结金额")).value<Money>(), Money::fromInt(70));
    QCOMPARE(byBills.value(0, QStringLiteral("结款金额")).value<Money>(), Money::fromInt(60));
    const RowSet byLines = Procedures::call(c, QStringLiteral("Lsp_BrowBJKmForm"), QVariantList{}).rows;
    QCOMPARE(byLines.count(), 1);
    QCOMPARE(QStringList({byLines.text(0, QStringLiteral("单据号")), byLines.text(0, QStringLiteral("批发客户")),
                          byLines.text(0, QStringLiteral("批发/退单"))}),
             QStringList({BM1, clientName, BT1}));
    QCOMPARE(byLines.value(0, QStringLiteral("结款金额")).value<Money>(), Money::fromInt(-25));
}

// The tests touch no widgets, so the guiless main with its QCoreApplication is enough and no
// display is needed.
QTEST_GUILESS_MAIN(TestClientSettleServer)
#include "tst_settle_server.moc"
