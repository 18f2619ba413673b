// Exact quantities and amounts through the purchasing windows offscreen:
// returns take the receipt's stored price and the exact stock, receipts,
// supplier balances and settlements agree on the line amounts, the price
// enquiry shows the places a price holds; and, for random packaging rules, a
// receipt saved unchanged and a whole return move nothing by rounding.
#include "FlexGrid.h"
#include "FrmGhsSearchPrice.h"
#include "Globals.h"
#include "MessageService.h"
#include "ReturnFixture.h"
#include "StockLedger.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmJH.h"
#include "frmJK.h"
#include "frmTH.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

using ReceiptFixture::m;

namespace {
// The windows and the fixtures share this connection, so the tests read the same store the windows
// write to.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

const QString JH = QStringLiteral("JH202603020000011000");
// Has to equal the combo box entry letter for letter: the seeded supplier code, a hyphen and the
// seeded name. Otherwise findText gives -1 and no supplier is selected.
const QString G01 = QStringLiteral("G01-一号供货商");

template <class W>
void chooseSupplier(W &w)
{
    // QComboBox does not emit activated for an index set by the program, so the click handler is
    // called directly afterwards.
    w.cboGHS->setCurrentIndex(w.cboGHS->findText(G01));
    w.cboGHS_Click();
}

template <class W>
void enter(W &w, int row, int col, const QString &value)
{
    // The cell is made current before the input is finished, as it would be for a user typing in
    // it. The handler gets a local copy of the text, which it may change.
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    QString v = value;
    w.mclsEdit_FinishInput(v, row, col);
}

Money stored(const QString &sql, const QVariantList &args = {})
{
    return Money::fromStored(conn().scalar(sql, args));
}

// A drug whose rule has the given factors, smallest level first (units
// U1, U2, ...; the second level is the base).
void addRuleDrug(const QString &mediId, const QVector<int> &factors)
{
    // The rule code also serves as its name.
    const QString rule = QStringLiteral("R") + mediId;
    conn().exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, '')"), {rule, rule});
    // Each factor counts units of the level below: {1, 7} makes U2 hold 7 U1, and {1, 10, 20}
    // makes U3 hold 200 U1. Index 1 is the base, so at least two factors are needed. The unit
    // codes must exist in MediUnit; init adds U1 to U4.
    for (int i = 0; i < factors.size(); ++i)
        conn().exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {rule, QStringLiteral("U%1").arg(i + 1), i + 1, Money::fromInt(factors[i]).toStored(), i == 1 ? 1 : 0});
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, UnitConvertID, BatchSale, ClassID, FactID, Spec, "
                               "HelpWord1, DefaultUnit) VALUES (?, ?, ?, 0, '01', 'F1', '', ?, 'U2')"),
                {mediId, QStringLiteral("药品") + mediId, rule, mediId});
}

// Takes goods out of the warehouse as a sale does.
void sell(const QString &mediId, const QString &batch, Money minQty)
{
    Transaction t(conn());
    StockLedger ledger(conn());
    StockLine l;
    l.stockId = QStringLiteral("K01");
    l.mediId = mediId;
    l.batchNo = batch.isNull() ? QStringLiteral("") : batch;
    l.quantity = minQty;
    // Min makes the ledger read the quantity in smallest units, whatever unit the goods were
    // received in.
    l.level = StockLedgerTypes::UnitLevel::Min;
    // With Refuse, selling more than is there fails, and the throw below leaves the transaction
    // uncommitted.
    const TakeResult r = ledger.take(l, StockLedgerTypes::NegativeStock::Refuse);
    if (!r.ok)
        throw DbError(QStringLiteral("sale refused: ") + r.message());
    t.commit();
}

// Stock of warehouse K01 in smallest units, where a remainder shows that the rounded base quantity
// could hide.
Money stockMin(const QString &mediId, const QString &batch)
{
    return stored(QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = 'K01' AND MediID = ? AND BatchNo = ?"),
                  {mediId, batch.isNull() ? QStringLiteral("") : batch});
}

// Returns everything the window offers of the receipt's first line ("up to
// the stock" answered Yes), saved and checked; the offer's text.
QString returnAll(const QString &jhNo)
{
    Msg::Script script;
    frmTH w;
    chooseSupplier(w);
    w.LoadJHLines(jhNo);
    // The answer is queued before the input, because the question comes up while the entry is
    // being finished.
    script.answer(Msg::AnsYes);
    // Far above what the tests here receive, at most 1000 units on a line, so the entry exceeds
    // what can be returned and brings up the offer.
    enter(w, 1, frmTH::ColQty, QStringLiteral("99999"));
    // value(0) gives an empty string if no question was asked, and the callers' check of the offer
    // then fails.
    const QString offer = script.texts().value(0);
    // Clears the recorded offer, so that the comparison after saving sees only the messages of
    // save and check.
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    // On an unexpected outcome the messages themselves are returned in place of the offer. The
    // caller's text check then fails and prints them.
    if (script.texts() != QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")})
        return script.texts().join(QLatin1Char('|'));
    return offer;
}
}

// Runs fixed figures and random packaging rules through the real windows and compares what is
// stored. QtTest calls init and cleanup around each data row as well as each test function, so
// every case starts from a new store and can reuse the same bill number.
class TestExactPurchasing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void soundFigures_data();
    void soundFigures();
    void randomRulesKeepQuantitiesAndAmounts();

private:
    // Owns the store of the running case; init replaces it and cleanup releases it.
    std::unique_ptr<TestStore> m_store;
};

void TestExactPurchasing::init()
{
    m_store = std::make_unique<TestStore>();
    ReceiptFixture::seed(conn());
    // Four units, because the random rules have up to four levels. The names appear in messages,
    // as in 0.857单位2.
    for (int i = 1; i <= 4; ++i)
        conn().exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"),
                    {QStringLiteral("U%1").arg(i), QStringLiteral("单位%1").arg(i)});
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    gVersion.Edition = 1;
}

// Only the store and the user are reset here; the shop and edition globals are set again by the
// next init.
void TestExactPurchasing::cleanup()
{
    m_store.reset();
    gCurUser = LoginUser();
}

// kind: "return" (the whole line of `qty` 片 at `price` returned: the credit),
// "stock" (7 片 to a 盒, 1 盒 received, 1 片 sold, returned up to the stock:
// 片 returned / left), "settle" (two receipt lines of `price`: due, balance
// after paying), "enquiry" (a quote of `price`: the price shown).
void TestExactPurchasing::soundFigures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("expected");
    // The credit must come from the stored four-place price: 1000 x 0.0125 = 12.50. With the price
    // cut to 0.01 it would be 10.00.
    QTest::newRow("return of 1000 片 at 0.0125 credits 12.50") << "return" << "0.0125" << "1000" << "12.50";
    QTest::newRow("return of 1000 片 at 1.2345 credits 1234.50") << "return" << "1.2345" << "1000" << "1234.50";
    // Here 7 is the price of a 盒. The 7 片 in it come from the factors given to addRuleDrug in the
    // test.
    QTest::newRow("return up to the stock: 6 片 returned, 0 left") << "stock" << "7" << "1" << "6/0";
    // Each line is rounded to cents before adding: 1.125 becomes 1.13, and twice that is 2.26.
    // Rounding only the sum would give 2.25, and receipt and settlement would disagree.
    QTest::newRow("two lines of 1.125: due as received, balance 0") << "settle" << "1.125" << "1" << "2.26/0";
    // In this row the qty column holds the purchase price, not a quantity; one 盒 is received at
    // 0.0149.
    QTest::newRow("quote of 0.0125 and purchase at 0.0149 shown") << "enquiry" << "0.0125" << "0.0149" << "0.0125/0.0149";
}

void TestExactPurchasing::soundFigures()
{
    QFETCH(QString, kind);
    QFETCH(QString, price);
    QFETCH(QString, qty);
    QFETCH(QString, expected);
    // Both columns are parsed for every kind, so each row needs a valid number in each of them.
    const Money p = *Money::parse(price);
    const Money q = *Money::parse(qty);
    ReceiptFixture::Head h;
    h.formNo = JH;
    QString got;
    if (kind == QLatin1String("return")) {
        // Received in PI, so price and quantity are already per smallest unit and no packaging
        // factor enters the amount.
        ReceiptFixture::save(conn(), h, {{QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("PI"), p, q, QStringLiteral("K01")}});
        QCOMPARE(ReceiptFixture::check(conn(), JH), 0);
        Msg::Script script;
        frmTH w;
        chooseSupplier(w);
        w.LoadJHLines(JH);
        enter(w, 1, frmTH::ColQty, qty);
        script.answer(Msg::AnsYes);
        w.cmdSave->click();
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
        // Read without a WHERE clause, which works because the new store holds just this one
        // return.
        const Money credit = stored(QStringLiteral("SELECT THMoney FROM THForm"));
        // The same figure has to stand on the return, on the supplier and on the receipt, since
        // the whole line went back.
        QCOMPARE(stored(QStringLiteral("SELECT THMoney FROM GHS WHERE GHSID = 'G01'")), credit);
        QCOMPARE(stored(QStringLiteral("SELECT JHMoney FROM JHForm")), credit);   // exactly what was received
        got = credit.toString(2);
    } else if (kind == QLatin1String("stock")) {
        addRuleDrug(QStringLiteral("D007"), {1, 7});
        ReceiptFixture::save(conn(), h, {{QStringLiteral("D007"), QString(), QStringLiteral("U2"), p, q, QStringLiteral("K01")}});
        QCOMPARE(ReceiptFixture::check(conn(), JH), 0);
        // 7 片 received less 1 sold leaves 6, which is 6/7 of a 盒 and has no exact decimal form.
        sell(QStringLiteral("D007"), QString(), m("1"));
        const QString offer = returnAll(JH);
        // The window shows 6/7 as 0.857. Returning that rounded figure would move 0.857 x 7 =
        // 5.999 片 and leave 0.001 behind, so the smallest-unit quantities are compared next.
        QVERIFY2(offer.contains(QStringLiteral("最大库存数量为:[0.857单位2]")), qPrintable(offer));
        got = stored(QStringLiteral("SELECT MinTHQuan FROM JHFormDetail")).toPlainString() + QLatin1Char('/')
              + stockMin(QStringLiteral("D007"), QString()).toPlainString();
    } else if (kind == QLatin1String("settle")) {
        // Two separate lines are needed, since the rounding under test happens per line.
        ReceiptFixture::save(conn(), h, {{QStringLiteral("D001"), QString(), QStringLiteral("HE"), p, q, QStringLiteral("K01")},
                                         {QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"), p, q, QStringLiteral("K01")}});
        QCOMPARE(ReceiptFixture::check(conn(), JH), 0);
        const Money received = stored(QStringLiteral("SELECT JHMoney FROM JHForm"));
        QCOMPARE(stored(QStringLiteral("SELECT JHMoney FROM GHS WHERE GHSID = 'G01'")), received);
        Msg::Script script;
        frmJK w;
        chooseSupplier(w);
        // Entering the bill number makes the window fetch the open amount, which is then read from
        // the same row.
        enter(w, 1, frmJK::ColForm, JH);
        const QString due = w.grdData->textMatrix(1, frmJK::ColDue);
        QCOMPARE(due, received.toString(2));
        // Pays exactly the amount shown, so any gap between the displayed and the booked figure
        // would remain in the balance.
        enter(w, 1, frmJK::ColSettle, due);
        script.answer(Msg::AnsYes);
        w.cmdSave->click();
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
        // Receipts less returns, payments and write-offs: 2.26 - 0 - 2.26 - 0 = 0.
        const Money balance = stored(QStringLiteral("SELECT JHMoney - THMoney - SettleMoney - EraseMoney FROM GHS WHERE GHSID = 'G01'"));
        // A receipt paid in full has to be marked as settled as well, not merely bring the balance
        // to zero.
        QCOMPARE(conn().scalar(QStringLiteral("SELECT jkover FROM JHForm")).toInt(), 1);
        got = due + QLatin1Char('/') + balance.toPlainString();
    } else {
        // The receipt is checked before the enquiry, giving the window one purchase price to find.
        ReceiptFixture::save(conn(), h, {{QStringLiteral("D001"), QString(), QStringLiteral("HE"), q, m("1"), QStringLiteral("K01")}});
        QCOMPARE(ReceiptFixture::check(conn(), JH), 0);
        Msg::Script script;
        FrmGhsSearchPrice w;
        w.cboGHS->setCurrentIndex(w.cboGHS->findText(G01));
        w.TxtMediId->setText(QStringLiteral("D001"));
        QVERIFY(w.TxtMediId_Enter());
        w.TxtJhPrice->setText(price);
        w.CmdAdd_Click();
        QStringList prices;
        // Row 0 is the heading and the last row is left out. Column 1 holds the kind of price and
        // column 12 the price.
        for (int r = 1; r < w.grdData->rows() - 1; ++r)
            prices << w.grdData->textMatrix(r, 1) + QLatin1Char(' ') + w.grdData->textMatrix(r, 12);
        // With a single receipt the best and the latest purchase price are both 0.0149; two places
        // would show 0.01.
        QVERIFY2(prices.contains(QStringLiteral("最佳进价 ") + qty) && prices.contains(QStringLiteral("最近进价 ") + qty),
                 qPrintable(prices.join(QLatin1Char(','))));
        QVERIFY2(prices.contains(QStringLiteral("询价价格 ") + price), qPrintable(prices.join(QLatin1Char(','))));
        got = price + QLatin1Char('/') + qty;
    }
    QCOMPARE(got, expected);
}

// For random packaging rules (two to four levels, factors 2 to 200) and
// random quantities: a receipt loaded in its window and saved unchanged keeps
// its quantities and amounts; after a random part is sold, returning all the
// window offers leaves exactly nothing in smallest units.
void TestExactPurchasing::randomRulesKeepQuantitiesAndAmounts()
{
    const quint32 seed = QRandomGenerator::global()->generate();
    // The generator is built from a recorded seed, so putting the seed from a failure message here
    // repeats all eight rounds.
    QRandomGenerator rnd(seed);
    for (int n = 0; n < 8; ++n) {
        const QString ctx = QStringLiteral("seed %1 round %2").arg(seed).arg(n);
        const QString medi = QStringLiteral("P%1").arg(n, 3, 10, QLatin1Char('0'));
        // bounded leaves out its upper limit: this gives 2 to 4 levels, and the factors below run
        // from 2 to 200.
        const int levels = rnd.bounded(2, 5);
        QVector<int> factors{1};
        int64_t perTop = 1;
        for (int i = 1; i < levels; ++i) {
            factors << rnd.bounded(2, 201);
            perTop *= factors.last();
        }
        addRuleDrug(medi, factors);
        // A quantity of whole smallest units, received in a random unit.
        const int level = rnd.bounded(levels);
        // Smallest units in one unit of the chosen level. With factors 1, 10, 20, level 0 gives 1,
        // level 1 gives 10 and level 2 gives 200.
        int64_t perUnit = 1;
        for (int i = 1; i <= level; ++i)
            perUnit *= factors[i];
        // Multiplying before dividing keeps the three places: 1234 becomes 12340 ten-thousandths,
        // or 1.234 units.
        const Money qty = Money::fromRaw(rnd.bounded(1, 5000) * Money::Scale / 1000);   // 0.001 .. 4.999 units
        const Money price = Money::fromRaw(rnd.bounded(1, 2000000));                     // 0.0001 .. 199.9999
        const QString no = QStringLiteral("JH20260302%1").arg(n + 1, 6, 10, QLatin1Char('0')) + QStringLiteral("1000");
        ReceiptFixture::Head h;
        h.formNo = no;
        ReceiptFixture::save(conn(), h, {{medi, QString(), QStringLiteral("U%1").arg(level + 1), price, qty, QStringLiteral("K01")}});
        // The three stored columns are joined as text, so the later comparison is exact and no
        // conversion can hide a difference.
        const QString before = conn().scalar(QStringLiteral("SELECT Quantity || '/' || MinConvert || '/' || JHPrice FROM JHFormDetail "
                                                            "WHERE JHFormNo = ?"),
                                             {no}).toString();
        const Money amount = stored(QStringLiteral("SELECT JHMoney FROM JHForm WHERE JHFormNO = ?"), {no});
        {
            Msg::Script script;
            frmJH w;
            w.LoadBill(no);
            w.SetState(8);
            // Answering No leaves the receipt unchecked, so the effect of saving alone can be
            // compared first; the check follows separately.
            script.answer(Msg::AnsNo);
            w.cmdSave->click();
            QVERIFY2(script.texts().value(0) == QStringLiteral("单据保存成功，是否复核！！"), qPrintable(ctx + script.texts().join('|')));
        }
        QCOMPARE(conn().scalar(QStringLiteral("SELECT Quantity || '/' || MinConvert || '/' || JHPrice FROM JHFormDetail "
                                              "WHERE JHFormNo = ?"),
                               {no}).toString(),
                 before);
        QCOMPARE(stored(QStringLiteral("SELECT JHMoney FROM JHForm WHERE JHFormNO = ?"), {no}), amount);
        QCOMPARE(amount, Money::lineAmount(price, qty));

        QCOMPARE(ReceiptFixture::check(conn(), no), 0);
        const Money received = stockMin(medi, QString());
        // The stock must equal the exact product: 1.234 units of 200 pieces are 246.8, with the
        // fraction kept.
        QCOMPARE(received, qty * Money::fromInt(perUnit));
        // Sell a random whole part (at least one piece stays).
        const int64_t whole = received.raw() / Money::Scale;
        if (whole > 1)
            sell(medi, QString(), Money::fromInt(rnd.bounded(static_cast<quint32>(whole))));
        const QString offer = returnAll(no);
        QVERIFY2(offer.contains(QStringLiteral("是否按最大可退货数量处理？")), qPrintable(ctx + offer));
        // Zero is required in smallest units, fraction included; after 246.8 received and 100
        // sold, the return has to take exactly 146.8.
        QVERIFY2(stockMin(medi, QString()).isZero(), qPrintable(ctx + QStringLiteral(" left ") + stockMin(medi, QString()).toPlainString()));
        Q_UNUSED(perTop);
    }
}

// Creates the QApplication the windows need. The moc file is included after it because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestExactPurchasing)
#include "tst_exact_purchasing.moc"
