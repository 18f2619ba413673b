// Supplier settlements on the database side, on the engine under test: how
// a check spreads a settled amount over a bill's lines, what it refuses with
// nothing booked, write-offs, reopening a line, the by-line bills and the
// print rows.
#include "SettleFixture.h"
#include "TestSupport.h"

#include <QtTest>
#include <mutex>
#include <thread>

using namespace SettleFixture;

namespace {
const QString JH1 = QStringLiteral("JH202603020000011000");
const QString JH2 = QStringLiteral("JH202603020000021000");
const QString JK1 = QStringLiteral("JK202603050000011000");
const QString JK2 = QStringLiteral("JK202603050000021000");
const QString JM1 = QStringLiteral("JM202603050000011000");

bool refused(const std::function<void()> &fn, const QString &expect = QString())
{
    try {
        fn();
    } catch (const DbError &e) {
        if (!expect.isEmpty() && !e.text().contains(expect)) {
            qWarning() << "unexpected refusal" << e.text();
            return false;
        }
        return true;
    }
    return false;
}
}

class TestSettleServer : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_store = std::make_unique<TestStore>();
        ReceiptFixture::seed(m_store->conn());
    }
    void cleanup() { m_store.reset(); }

    void spreadsInLineOrder();
    void receiptAndReturnSettledTogether();
    void refusals_data();
    void refusals();
    void lineSaveRefusals_data();
    void lineSaveRefusals();
    void headerIsTheSumOfItsLines_data();
    void headerIsTheSumOfItsLines();
    void oneBillTwiceIsRefused_data();
    void oneBillTwiceIsRefused();
    void writeOffClosesTheBill();
    void clearedLineReopensWithItsUnpaidPart();
    void byLineBooksEachDrugLine();
    void invoiceNeedsACheckedBill();
    void printRows();
    void opposingSettlementsDoNotDeadlock();
    void lineWaitingOnACheckIsRefused();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestSettleServer::spreadsInLineOrder()
{
    Connection &c = m_store->conn();
    receipt(c, JH1, {m("33.33"), m("33.33"), m("33.34")});
    QCOMPARE(openOf(JH1), QStringLiteral("100.00"));
    saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("100"), m("50"), m("50"), Money()}});
    QCOMPARE(checkCmd(c, QStringLiteral("JKFormCheck"), JK1), 0);
    QCOMPARE(lineSettled(c, JH1), (QStringList{"33.33", "16.67", "0.00"}));
    QCOMPARE(openOf(JH1), QStringLiteral("50.00"));
    QCOMPARE(ghsMoney(c, QStringLiteral("SettleMoney")), m("50"));
    // The rest settles the bill: it leaves the open list, every line marked.
    saveJK(c, JK2, QStringLiteral("G01"), {{JH1, m("50"), m("50"), Money(), Money()}});
    QCOMPARE(checkCmd(c, QStringLiteral("JKFormCheck"), JK2), 0);
    QCOMPARE(openOf(JH1), QString());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM JHFormDetail WHERE JHFormNo = ? AND jkover = 1"), {JH1}).toInt(), 3);
    QCOMPARE(c.scalar(QStringLiteral("SELECT jkover FROM JHForm WHERE JHFormNO = ?"), {JH1}).toInt(), 1);
    QCOMPARE(ghsMoney(c, QStringLiteral("JHMoney")) - ghsMoney(c, QStringLiteral("SettleMoney"))
                 - ghsMoney(c, QStringLiteral("EraseMoney")),
             Money());
}

void TestSettleServer::receiptAndReturnSettledTogether()
{
    Connection &c = m_store->conn();
    receipt(c, JH1, {m("100")});
    const QString th = QStringLiteral("TH202603030000011000");
    checkedReturn(c, th, JH1, m("3"), m("10"), QStringLiteral("D001"), QString());
    QCOMPARE(openOf(th), QStringLiteral("-30.00"));
    saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("100"), m("100"), Money(), Money()}, {th, m("-30"), m("-30"), Money(), Money()}});
    // The header sums keep their signs; a return's line is stored absolute.
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT RestMoney FROM JKForm WHERE JKFormNO = ?"), {JK1})), m("70"));
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT SettleMoney FROM JKFormDetail WHERE FormNo = ?"), {th})), m("30"));
    const RowSet loaded = DataEnv::instance().open(QStringLiteral("LoadJKFormDetail"), {JK1});
    QCOMPARE(Money::fromStored(loaded.value(1, QStringLiteral("SettleMoney"))), m("-30"));
    QCOMPARE(checkCmd(c, QStringLiteral("JKFormCheck"), JK1), 0);
    QCOMPARE(ghsMoney(c, QStringLiteral("JHMoney")) - ghsMoney(c, QStringLiteral("THMoney")) - ghsMoney(c, QStringLiteral("SettleMoney"))
                 - ghsMoney(c, QStringLiteral("EraseMoney")),
             Money());
    QCOMPARE(openOf(th), QString());
    QCOMPARE(c.scalar(QStringLiteral("SELECT jkover FROM THFormDetail WHERE THFormNo = ?"), {th}).toInt(), 1);
}

void TestSettleServer::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a second settlement of a settled receipt") << "second";
    QTest::newRow("more than is due") << "tooMuch";
    QTest::newRow("a write-off with an amount left open") << "eraseAndOpen";
    QTest::newRow("a bill of another supplier") << "otherSupplier";
    QTest::newRow("an unchecked receipt") << "unchecked";
    QTest::newRow("a second check") << "secondCheck";
    QTest::newRow("a checked settlement saved again") << "resaveChecked";
}

void TestSettleServer::refusals()
{
    QFETCH(QString, kind);
    Connection &c = m_store->conn();
    receipt(c, JH1, {m("100")});
    receipt(c, JH2, {m("40")}, QStringLiteral("G02"));
    QString expect;
    if (kind == QLatin1String("second") || kind == QLatin1String("secondCheck") || kind == QLatin1String("resaveChecked")) {
        // Two settlements saved while the receipt was open; the first is checked.
        saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("100"), m("100"), Money(), Money()}});
        saveJK(c, JK2, QStringLiteral("G01"), {{JH1, m("100"), m("60"), m("40"), Money()}});
        QCOMPARE(checkCmd(c, QStringLiteral("JKFormCheck"), JK1), 0);
    } else {
        // The line writer refuses these lines; the check still does when
        // such a line is in the table, written before that test existed.
        saveJK(c, JK2, QStringLiteral("G01"), {});
        JkLine line;
        if (kind == QLatin1String("tooMuch")) {
            line = {JH1, m("100"), m("90"), Money(), m("20")};
            expect = QStringLiteral("结款金额大于应结金额");
        } else if (kind == QLatin1String("eraseAndOpen")) {
            line = {JH1, m("100"), m("50"), m("30"), m("20")};
            expect = QStringLiteral("抹零后剩余金额应为0");
        } else if (kind == QLatin1String("otherSupplier")) {
            line = {JH2, m("40"), m("40"), Money(), Money()};
        } else if (kind == QLatin1String("unchecked")) {
            receipt(c, QStringLiteral("JH202603020000031000"), {m("10")}, QStringLiteral("G01"), false);
            line = {QStringLiteral("JH202603020000031000"), m("10"), m("10"), Money(), Money()};
        }
        c.exec(QStringLiteral("INSERT INTO JKFormDetail (JKFormNo, FormNo, RestMoney, SettleMoney, LastMoney, EraseMoney) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {JK2, line.formNo, line.rest.toStored(), line.settle.toStored(), line.last.toStored(), line.erase.toStored()});
    }
    const Money settledBefore = ghsMoney(c, QStringLiteral("SettleMoney"));
    const QStringList linesBefore = lineSettled(c, JH1);
    if (kind == QLatin1String("secondCheck")) {
        QVERIFY(refused([&] { checkCmd(c, QStringLiteral("JKFormCheck"), JK1); }, QStringLiteral("已经复核")));
    } else if (kind == QLatin1String("resaveChecked")) {
        QVERIFY(refused([&] { saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("1"), m("1"), Money(), Money()}}, 0); },
                        QStringLiteral("已经复核")));
    } else {
        QVERIFY(refused([&] { checkCmd(c, QStringLiteral("JKFormCheck"), JK2); }, expect));
        QVERIFY(c.scalar(QStringLiteral("SELECT CheckerID FROM JKForm WHERE JKFormNO = ?"), {JK2}).toString().isEmpty());
    }
    QCOMPARE(ghsMoney(c, QStringLiteral("SettleMoney")), settledBefore);
    QCOMPARE(lineSettled(c, JH1), linesBefore);
}

void TestSettleServer::lineSaveRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expect");
    QTest::newRow("due other than the open amount") << "staleDue" << "应结金额90.00与未结金额100.00不符";
    QTest::newRow("more than is due") << "tooMuch" << "结款金额大于应结金额";
    QTest::newRow("a write-off with an amount left open") << "eraseAndOpen" << "抹零后剩余金额应为0";
    QTest::newRow("a rest that does not add up") << "badRest" << "剩余金额与应结金额不符";
    QTest::newRow("a return's due of another size") << "returnDue" << "应结金额20.00与未结金额30.00不符";
    QTest::newRow("a bill of another supplier") << "otherSupplier" << "不是此供货商的单据";
    QTest::newRow("an unchecked receipt") << "unchecked" << "没有复核";
    QTest::newRow("by line: due other than the line's open amount") << "lineDue" << "应结金额50.00与未结金额60.00不符";
    QTest::newRow("by line: more than the line's due") << "lineTooMuch" << "结款金额大于应结金额";
    QTest::newRow("by line: a drug the bill does not hold") << "lineDrug" << "没有药品‘D009’的未结款明细";
}

// A line whose amounts do not fit what the store holds is refused when it
// is written, and nothing of it is kept.
void TestSettleServer::lineSaveRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, expect);
    Connection &c = m_store->conn();
    receipt(c, JH1, {m("60"), m("40")});
    receipt(c, JH2, {m("40")}, QStringLiteral("G02"));
    const QString th = QStringLiteral("TH202603030000011000");
    checkedReturn(c, th, JH1, m("3"), m("10"));
    const QString unchecked = QStringLiteral("JH202603020000031000");
    receipt(c, unchecked, {m("10")}, QStringLiteral("G01"), false);
    const QMap<QString, JkLine> byBill{{"staleDue", {JH1, m("90"), m("90"), Money(), Money()}},
                                       {"tooMuch", {JH1, m("100"), m("90"), Money(), m("20")}},
                                       {"eraseAndOpen", {JH1, m("100"), m("50"), m("30"), m("20")}},
                                       {"badRest", {JH1, m("100"), m("60"), m("30"), Money()}},
                                       {"returnDue", {th, m("-20"), m("-20"), Money(), Money()}},
                                       {"otherSupplier", {JH2, m("40"), m("40"), Money(), Money()}},
                                       {"unchecked", {unchecked, m("10"), m("10"), Money(), Money()}}};
    const QMap<QString, JmLine> byLine{{"lineDue", {"D001", "", m("50"), m("50"), Money(), Money()}},
                                       {"lineTooMuch", {"D001", "", m("60"), m("70"), Money(), Money()}},
                                       {"lineDrug", {"D009", "", m("60"), m("60"), Money(), Money()}}};
    if (byBill.contains(kind)) {
        QVERIFY(refused([&] { saveJK(c, JK1, QStringLiteral("G01"), {byBill.value(kind)}); }, expect));
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM JKFormDetail")).toInt(), 0);
    } else {
        QVERIFY(refused([&] { saveJM(c, JM1, JH1, QStringLiteral("G01"), {byLine.value(kind)}); }, expect));
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM jkmformdetail")).toInt(), 0);
    }
}

void TestSettleServer::headerIsTheSumOfItsLines_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expect"); // due, settled, open, written off
    QTest::newRow("by bill: a receipt written off and a return") << "bill" << QStringList{"70.00", "50.00", "0.00", "20.00"};
    QTest::newRow("by bill: a return written off, saved again") << "billReturnErase" << QStringList{"70.00", "60.00", "0.00", "10.00"};
    QTest::newRow("by bill: saved again with fewer lines") << "billResave" << QStringList{"100.00", "60.00", "40.00", "0.00"};
    QTest::newRow("by bill: a header without lines") << "billEmpty" << QStringList{"0.00", "0.00", "0.00", "0.00"};
}

// Whatever sums the window sends with a settlement by bill, the stored header
// carries its stored lines' sums, which the reports and the browse list read.
// (A settlement by drug line keeps the sums the window sends: its lines left
// unpaid are not written, yet count in the header.)
void TestSettleServer::headerIsTheSumOfItsLines()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, expect);
    Connection &c = m_store->conn();
    receipt(c, JH1, {m("60"), m("40")});
    const QString th = QStringLiteral("TH202603030000011000");
    checkedReturn(c, th, JH1, m("3"), m("10"));
    const Sums forged{m("999"), m("888"), m("777"), m("666")};
    if (kind == QLatin1String("bill")) {
        saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("100"), m("80"), Money(), m("20")}, {th, m("-30"), m("-30"), Money(), Money()}},
               1, forged);
    } else if (kind == QLatin1String("billResave")) {
        saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("100"), m("60"), m("40"), Money()}, {th, m("-30"), m("-30"), Money(), Money()}});
        saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("100"), m("60"), m("40"), Money()}}, 0, forged);
    } else if (kind == QLatin1String("billReturnErase")) {
        // A return's write-off is stored negative; the same bills named again.
        const QVector<JkLine> lines{{JH1, m("100"), m("80"), Money(), m("20")}, {th, m("-30"), m("-20"), Money(), m("-10")}};
        saveJK(c, JK1, QStringLiteral("G01"), lines, 1, forged);
        saveJK(c, JK1, QStringLiteral("G01"), lines, 0, forged);
    } else {
        saveJK(c, JK1, QStringLiteral("G01"), {}, 1, forged);
    }
    const RowSet head = c.query(QStringLiteral("SELECT RestMoney, SettleMoney, LastMoney, EraseMoney FROM JKForm WHERE JKFormNO = ?"),
                                {JK1});
    QCOMPARE(head.count(), 1);
    QStringList stored;
    for (int col = 0; col < 4; ++col)
        stored << Money::fromStored(head.value(0, col)).toString(2);
    QCOMPARE(stored, expect);
    if (kind == QLatin1String("billEmpty"))
        return;
    // The check books on the supplier what the header shows.
    const Money settledBefore = ghsMoney(c, QStringLiteral("SettleMoney"));
    const Money erasedBefore = ghsMoney(c, QStringLiteral("EraseMoney"));
    QCOMPARE(checkCmd(c, QStringLiteral("JKFormCheck"), JK1), 0);
    QCOMPARE((ghsMoney(c, QStringLiteral("SettleMoney")) - settledBefore).toString(2), expect.at(1));
    QCOMPARE((ghsMoney(c, QStringLiteral("EraseMoney")) - erasedBefore).toString(2), expect.at(3));
}

void TestSettleServer::oneBillTwiceIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expect"); // empty: saved
    const QString jh1 = JH1;
    QTest::newRow("by bill: one receipt on two lines") << "receipt" << QStringLiteral("单据‘%1’重复结款").arg(jh1);
    QTest::newRow("by bill: the second in lower case") << "lowerCase" << QStringLiteral("单据‘%1’重复结款").arg(jh1);
    QTest::newRow("by bill: one return on two lines") << "return" << QStringLiteral("单据‘TH202603030000011000’重复结款");
    QTest::newRow("by line: one drug line twice") << "drug" << QStringLiteral("药品‘D001’重复结款");
    QTest::newRow("by line: one batch twice among others") << "batch" << QStringLiteral("药品‘D003’重复结款");
    QTest::newRow("by line: one drug line twice on an invoice") << "invoice" << QStringLiteral("药品‘D001’重复结款");
    QTest::newRow("by line: one drug in two batches") << "twoBatches" << QString();
}

// A settlement names each bill (by line: each drug line of its bill) once:
// a second line of it would settle it twice over. The whole settlement is
// refused and nothing of it is kept.
void TestSettleServer::oneBillTwiceIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, expect);
    Connection &c = m_store->conn();
    receipt(c, JH1, {m("60"), m("40"), m("25")});
    const QString th = QStringLiteral("TH202603030000011000");
    checkedReturn(c, th, JH1, m("3"), m("10"));
    const QString g01 = QStringLiteral("G01");
    const JmLine d001{QStringLiteral("D001"), QString(), m("60"), m("30"), m("30"), Money()};
    const JmLine b1{QStringLiteral("D003"), QStringLiteral("B1"), m("40"), m("40"), Money(), Money()};
    const JmLine b2{QStringLiteral("D003"), QStringLiteral("B2"), m("25"), m("25"), Money(), Money()};
    std::function<void()> save;
    bool byBill = true;
    if (kind == QLatin1String("receipt"))
        save = [&] { saveJK(c, JK1, g01, {{JH1, m("125"), m("60"), m("65"), Money()}, {JH1, m("125"), m("60"), m("65"), Money()}}); };
    else if (kind == QLatin1String("lowerCase"))
        save = [&] { saveJK(c, JK1, g01, {{JH1, m("125"), m("60"), m("65"), Money()}, {JH1.toLower(), m("125"), m("65"), m("60"), Money()}}); };
    else if (kind == QLatin1String("return"))
        save = [&] { saveJK(c, JK1, g01, {{th, m("-30"), m("-10"), m("-20"), Money()}, {th, m("-30"), m("-20"), m("-10"), Money()}}); };
    else {
        byBill = false;
        if (kind == QLatin1String("drug"))
            save = [&] { saveJM(c, JM1, JH1, g01, {d001, d001}); };
        else if (kind == QLatin1String("batch"))
            save = [&] { saveJM(c, JM1, JH1, g01, {b1, d001, b1}); };
        else if (kind == QLatin1String("invoice"))
            save = [&] { saveJM(c, JM1, JH1, g01, {d001, d001}, 1, true); };
        else
            save = [&] { saveJM(c, JM1, JH1, g01, {b1, b2}); };
    }
    const QString head = byBill ? QStringLiteral("SELECT COUNT(*) FROM JKForm") : QStringLiteral("SELECT COUNT(*) FROM jkmform");
    const QString lines =
        byBill ? QStringLiteral("SELECT COUNT(*) FROM JKFormDetail") : QStringLiteral("SELECT COUNT(*) FROM jkmformdetail");
    if (expect.isEmpty()) {
        save();
        QCOMPARE(c.scalar(lines).toInt(), 2);
        return;
    }
    QVERIFY(refused(save, expect));
    QCOMPARE(c.scalar(head).toInt(), 0);
    QCOMPARE(c.scalar(lines).toInt(), 0);
}

void TestSettleServer::writeOffClosesTheBill()
{
    Connection &c = m_store->conn();
    receipt(c, JH1, {m("60"), m("40")});
    saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("100"), m("80"), Money(), m("20")}});
    QCOMPARE(checkCmd(c, QStringLiteral("JKFormCheck"), JK1), 0);
    QCOMPARE(openOf(JH1), QString());
    QCOMPARE(lineSettled(c, JH1), (QStringList{"60.00", "20.00"}));
    QCOMPARE(ghsMoney(c, QStringLiteral("SettleMoney")), m("80"));
    QCOMPARE(ghsMoney(c, QStringLiteral("EraseMoney")), m("20"));
}

void TestSettleServer::clearedLineReopensWithItsUnpaidPart()
{
    Connection &c = m_store->conn();
    receipt(c, JH1, {m("60"), m("40")});
    saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("100"), m("80"), Money(), m("20")}});
    QCOMPARE(checkCmd(c, QStringLiteral("JKFormCheck"), JK1), 0);

    // An unknown line changes nothing.
    {
        ProcResult r = Procedures::call(c, QStringLiteral("hsp_ClearJkFlag"), {JH1, QStringLiteral("D003"), QStringLiteral("B9"), QStringLiteral("0001")});
        QCOMPARE(r.ret, 1);
        QCOMPARE(c.scalar(QStringLiteral("SELECT jkover FROM JHForm WHERE JHFormNO = ?"), {JH1}).toInt(), 1);
    }
    ProcResult r = Procedures::call(c, QStringLiteral("hsp_ClearJkFlag"), {JH1, QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("0001")});
    QCOMPARE(r.ret, 0);
    QCOMPARE(r.rows.count(), 1);
    QCOMPARE(r.rows.text(0, QStringLiteral("Memo")), QString());
    QCOMPARE(openOf(JH1), QStringLiteral("20.00"));
    QCOMPARE(ghsMoney(c, QStringLiteral("EraseMoney")), Money());
    QCOMPARE(c.scalar(QStringLiteral("SELECT Memo FROM JHForm WHERE JHFormNO = ?"), {JH1}).toString(), QStringLiteral("已经清除"));
    // A cleared line is not cleared twice.
    QCOMPARE(Procedures::call(c, QStringLiteral("hsp_ClearJkFlag"), {JH1, QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("0001")}).ret, 1);
}

void TestSettleServer::byLineBooksEachDrugLine()
{
    Connection &c = m_store->conn();
    receipt(c, JH1, {m("60"), m("40"), m("25")});
    // D001 paid 50 of 60 (10 open), D003/B1 nothing paid but written off in
    // full, D003/B2 untouched.
    saveJM(c, JM1, JH1, QStringLiteral("G01"),
           {{QStringLiteral("D001"), QString(), m("60"), m("50"), m("10"), Money()},
            {QStringLiteral("D003"), QStringLiteral("B1"), m("40"), Money(), Money(), m("40")}});
    QCOMPARE(checkCmd(c, QStringLiteral("JKmFormCheck"), JM1), 0);
    QCOMPARE(lineSettled(c, JH1), (QStringList{"50.00", "0.00", "0.00"}));
    QCOMPARE(c.scalar(QStringLiteral("SELECT jkover FROM JHFormDetail WHERE JHFormNo = ? AND BatchNo = 'B1'"), {JH1}).toInt(), 1);
    QCOMPARE(ghsMoney(c, QStringLiteral("SettleMoney")), m("50"));
    QCOMPARE(ghsMoney(c, QStringLiteral("EraseMoney")), m("40"));
    const RowSet open = DataEnv::instance().open(QStringLiteral("SelJkmSourceLines"), {JH1});
    QCOMPARE(open.count(), 2);
    QCOMPARE(Money::fromStored(open.value(0, QStringLiteral("restmoney"))), m("10"));
    // Another supplier's number, and more than is open, are refused.
    QVERIFY(refused([&] { saveJM(c, QStringLiteral("JM202603050000021000"), JH1, QStringLiteral("G02"), {}); }));
    const QString jm3 = QStringLiteral("JM202603050000031000");
    QVERIFY(refused([&] { saveJM(c, jm3, JH1, QStringLiteral("G01"), {{QStringLiteral("D001"), QString(), m("10"), m("11"), Money(), Money()}}); },
                    QStringLiteral("结款金额大于应结金额")));
    // The check refuses such a line too, when one is in the table already.
    saveJM(c, jm3, JH1, QStringLiteral("G01"), {});
    c.exec(QStringLiteral("INSERT INTO jkmformdetail (jkmformno, mediid, batchno, restmoney, settlemoney, lastmoney, erasemoney, "
                          "jkover) VALUES (?, 'D001', '', ?, ?, 0, 0, 0)"),
           {jm3, m("10").toStored(), m("11").toStored()});
    QVERIFY(refused([&] { checkCmd(c, QStringLiteral("JKmFormCheck"), jm3); }, QStringLiteral("结款金额大于应结金额")));
    QCOMPARE(ghsMoney(c, QStringLiteral("SettleMoney")), m("50"));
}

// An invoice is recorded only against a checked bill: an unchecked receipt
// may still be rewritten, and its lines with them.
void TestSettleServer::invoiceNeedsACheckedBill()
{
    Connection &c = m_store->conn();
    receipt(c, JH1, {m("65")}, QStringLiteral("G01"), false);
    {
        Transaction t(c);
        Procedures::call(c, QStringLiteral("hsp_jkmformadd"),
                         {JM1, JH1, QStringLiteral("G01"), m("65").toStored(), m("65").toStored(), Money().toStored(),
                          Money().toStored(), QStringLiteral("0001"), QString(), -1, 1, 0, 1});
        Procedures::call(c, QStringLiteral("Hsp_JKmFormDetailAdd"),
                         {JM1, QStringLiteral("D001"), QString(), m("65").toStored(), m("65").toStored(), Money().toStored(),
                          Money().toStored(), -1, QStringLiteral("0001"), 0});
        t.commit();
    }
    QVERIFY(refused([&] { checkCmd(c, QStringLiteral("JKmFormCheck"), JM1); }, QStringLiteral("没有复核")));
    QCOMPARE(c.scalar(QStringLiteral("SELECT fphm FROM JHFormDetail WHERE JHFormNo = ?"), {JH1}).toString(), QString());
    QCOMPARE(c.scalar(QStringLiteral("SELECT checkerid FROM jkmform WHERE jkmformno = ?"), {JM1}).toString().trimmed(),
             QString());
}

void TestSettleServer::printRows()
{
    Connection &c = m_store->conn();
    receipt(c, JH1, {m("50")});
    saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("50"), m("30"), m("20"), Money()}});
    const RowSet rs = DataEnv::instance().open(QStringLiteral("RptDJJKForm"), {JK1});
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.text(0, QStringLiteral("进货单号")), JH1);
    QCOMPARE(rs.text(0, QStringLiteral("结款金额")), QStringLiteral("30.00"));
    QCOMPARE(rs.text(0, QStringLiteral("剩余金额")), QStringLiteral("20.00"));
}

// Two settlements naming the same two receipts in opposite order, checked on
// two workstations at once: both book. A third workstation holds both
// receipts until both checks wait, so they start together.
void TestSettleServer::opposingSettlementsDoNotDeadlock()
{
    Connection &c = m_store->conn();
    receipt(c, JH1, {m("100")});
    receipt(c, JH2, {m("100")});
    saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("100"), m("10"), m("90"), Money()}, {JH2, m("100"), m("10"), m("90"), Money()}});
    saveJK(c, JK2, QStringLiteral("G01"), {{JH2, m("100"), m("10"), m("90"), Money()}, {JH1, m("100"), m("10"), m("90"), Money()}});

    c.begin();
    for (const QString &no : {JH1, JH2})
        c.scalar(QStringLiteral("SELECT JHFormNO FROM JHForm WHERE JHFormNO = ?") + Dialect::forUpdate(c.engine()), {no});
    const ConnValues values = m_store->db.values();
    QStringList errors;
    std::mutex errorsLock;
    auto checker = [&](const QString &no) {
        try {
            Connection cc(no);
            if (!cc.open(values))
                throw DbError(QStringLiteral("not opened"));
            {
                Transaction t(cc);
                Procedures::call(cc, QStringLiteral("hsp_JKFormCheck"), {no, QStringLiteral("0001"), 0});
                t.commit();
            }
            cc.close();
        } catch (const DbError &e) {
            const std::lock_guard<std::mutex> g(errorsLock);
            errors << no + QStringLiteral(": ") + e.text();
        }
    };
    std::thread a(checker, JK1);
    std::thread b(checker, JK2);
    waitForLockWaiters(c, 2);
    c.commit();
    a.join();
    b.join();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(ghsMoney(c, QStringLiteral("SettleMoney")), m("40"));
    QCOMPARE(lineSettled(c, JH1), QStringList{QStringLiteral("20.00")});
    QCOMPARE(lineSettled(c, JH2), QStringList{QStringLiteral("20.00")});
}

// A line sent while another workstation checks the settlement waits for that
// check and is then refused: a checked settlement gains no line.
void TestSettleServer::lineWaitingOnACheckIsRefused()
{
    Connection &c = m_store->conn();
    receipt(c, JH1, {m("100")});
    receipt(c, JH2, {m("100")});
    saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("100"), m("10"), m("90"), Money()}});

    // The check's first step on the other workstation, not yet committed.
    c.begin();
    c.exec(QStringLiteral("UPDATE JKForm SET CheckerID = '0001' WHERE JKFormNO = ?"), {JK1});
    const ConnValues values = m_store->db.values();
    QString error;
    std::thread other([&] {
        try {
            Connection cc(QStringLiteral("other"));
            if (!cc.open(values))
                throw DbError(QStringLiteral("not opened"));
            Procedures::call(cc, QStringLiteral("Hsp_JkFormDetailadd"),
                             {JK1, JH2, m("100").toStored(), m("10").toStored(), m("90").toStored(), Money().toStored(),
                              QStringLiteral("0001"), 0});
            cc.close();
        } catch (const DbError &e) {
            error = e.text();
        }
    });
    waitForLockWaiters(c, 1);
    c.commit();
    other.join();
    QVERIFY2(error.contains(QStringLiteral("已经复核")), qPrintable(error));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM JKFormDetail WHERE JKFormNo = ?"), {JK1}).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestSettleServer)
#include "tst_settle_server.moc"
