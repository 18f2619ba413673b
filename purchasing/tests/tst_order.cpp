// Purchase orders end to end: the server's writes and refusals, the order
// window's save and check with and without the check right, its refusals, a
// loaded checked order, and the print-out read back from a PDF.
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "PurchasePrices.h"
#include "PurchasingFixture.h"
#include "clsEditGrid.h"
#include "RptRender.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmOrder.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <memory>

using PurchasingFixture::m;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Writes the whole rights string anew, so a later call with true restores what a call with false
// took away. Positions count from 0, which puts right 6 at index 5.
void giveRights(bool check)
{
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    if (!check)
        gCurUser.RightIndex[5] = QLatin1Char('0');   // right 6, the check
}

// One order line typed straight into the grid cells.
void putLine(frmOrder &w, int row, const QString &medi, const QString &unit, const QString &price, const QString &qty)
{
    // Keeps at least one row below the typed one: a line in row 1 needs 3 rows, counting row 0
    // above it.
    if (w.grdData->rows() <= row + 1)
        w.grdData->setRows(row + 2);
    w.grdData->setTextMatrix(row, frmOrder::ColMedi, medi);
    w.grdData->setTextMatrix(row, frmOrder::ColUnit, unit);
    w.grdData->setTextMatrix(row, frmOrder::ColPrice, price);
    w.grdData->setTextMatrix(row, frmOrder::ColQty, qty);
    // Writing cells directly bypasses the editor, so the total and the state are brought up to
    // date by hand. State 8 is also what lineEntryThroughTheEditor finds after a drug has been
    // entered by key.
    w.ShowTotal();
    w.SetState(8);
}

// Picks the supplier by the code in front of the dash, as in G01-国药控股; including the dash keeps a
// longer code with the same beginning from matching. The click handler is then called directly.
// QFAIL marks the test as failed but returns from this helper only.
void chooseSupplier(frmOrder &w, const QString &code)
{
    for (int i = 0; i < w.cboGHS->count(); ++i)
        if (w.cboGHS->itemText(i).startsWith(code + QLatin1Char('-'))) {
            w.cboGHS->setCurrentIndex(i);
            w.cboGHS_Click();
            return;
        }
    QFAIL("supplier missing");
}

// Arguments for OrderFormAdd, in the order the procedure takes them. With newEdit 1 the number
// must not exist yet; with 0 an existing unchecked order is saved again, or a missing one is
// created. The due date lies five days ahead of today.
QVariantList header(const QString &no, int newEdit, const QString &ghs = QStringLiteral("G01"))
{
    return {no, ghs, QDateTime(QDate::currentDate().addDays(5), QTime()), 0, QStringLiteral("0001"),
            QStringLiteral("memo"), newEdit, 0};
}

// Adds one order line straight through the stored procedure, with unit HE. A refusal reaches the
// caller as a DbError, which serverRefusals relies on.
void line(const QString &no, const QString &medi, const char *price, const char *qty, const QString &memo = QString())
{
    Procedures::call(conn(), QStringLiteral("hsp_OrderFormDetailAdd"),
                     QVariantList{no, medi, QStringLiteral("HE"), m(price).toStored(), m(qty).toStored(),
                                  QStringLiteral("0001"), 0, memo});
}

// Returns the text of the PDF as pdftotext lays it out, written to standard output through the
// dash argument. A tool that fails to start or runs past 30 seconds gives an empty string, which
// then fails the callers' contains checks.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

// Each case gets its own store and a logged-in user with all rights from init. Tests that need a
// user without the check right take it away themselves, and cleanup resets the user and the system
// parameters, so nothing carries over.
class TestOrder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void serverRefusals_data();
    void serverRefusals();
    void resaveReplacesLinesAndAmountIsTheirSum();
    void saveAndCheck_data();
    void saveAndCheck();
    void checkButtonWithoutRight();
    void windowRefusals_data();
    void windowRefusals();
    void loadedCheckedOrderIsReadOnly();
    void anotherSupplierStartsANewOrder();
    void printOutGroupsByClass();
    void quoteAndWildcardTextsKeptUnchanged();
    void lineEntryThroughTheEditor();
    void arrivalNoticeOfAnOrder();
    void priceFiguresOfTheLine();
    void saveFirstOffersTheCheck_data();
    void saveFirstOffersTheCheck();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestOrder::init()
{
    gSysPara = SysParaInfo();
    m_store = std::make_unique<TestStore>();
    try {
        // A database error while seeding is turned into a test failure with its text. When init
        // fails, Qt Test skips the test function for that case.
        PurchasingFixture::seed(conn());
    } catch (const DbError &e) {
        QFAIL(qPrintable(e.text()));
    }
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    // Must follow the new LoginUser above, which would otherwise wipe the rights again.
    giveRights(true);
}

void TestOrder::cleanup()
{
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
}

void TestOrder::serverRefusals_data()
{
    // The step text selects the branch in serverRefusals. A row without a matching branch would
    // raise nothing and fail at the check that a refusal took place.
    QTest::addColumn<QString>("step");
    QTest::newRow("unknown supplier") << "ghs";
    QTest::newRow("number twice as new") << "twice";
    QTest::newRow("price 0") << "price";
    QTest::newRow("quantity below 0") << "qty";
    QTest::newRow("drug twice") << "dup";
    QTest::newRow("unit not of the drug") << "unit";
    QTest::newRow("re-save of a checked order") << "resave";
    QTest::newRow("line on a checked order") << "lineChecked";
    QTest::newRow("second check") << "check2";
    QTest::newRow("check without lines") << "empty";
}

// Each branch first brings the order into the state it needs and ends with the one call that must
// be refused. Only a DbError counts as a refusal; any other standard exception fails the test.
// Afterwards the store is examined for traces of the refused call.
void TestOrder::serverRefusals()
{
    QFETCH(QString, step);
    const QString no = QStringLiteral("OF202601010000011000");
    Connection &c = conn();
    DataEnv &env = DataEnv::instance();
    // Creates a valid order with one line of 5 times 10, the amount of 50 that is compared at the
    // end.
    auto addOrder = [&] {
        QCOMPARE(env.execute(QStringLiteral("OrderFormAdd"), header(no, 1)), 0);
        line(no, QStringLiteral("D001"), "5", "10");
    };
    auto check = [&] { return env.execute(QStringLiteral("OrderFormCheck"), QVariantList{no, QStringLiteral("0001"), 0}); };
    bool refused = false;
    try {
        if (step == QLatin1String("ghs")) {
            env.execute(QStringLiteral("OrderFormAdd"), header(no, 1, QStringLiteral("G99")));
        } else if (step == QLatin1String("twice")) {
            addOrder();
            env.execute(QStringLiteral("OrderFormAdd"), header(no, 1));
        } else if (step == QLatin1String("price")) {
            env.execute(QStringLiteral("OrderFormAdd"), header(no, 1));
            line(no, QStringLiteral("D001"), "0", "10");
        } else if (step == QLatin1String("qty")) {
            env.execute(QStringLiteral("OrderFormAdd"), header(no, 1));
            line(no, QStringLiteral("D001"), "5", "-1");
        } else if (step == QLatin1String("dup")) {
            addOrder();
            // Price and quantity differ from the first line and are valid by themselves, so the
            // repeated drug code alone causes the refusal.
            line(no, QStringLiteral("D001"), "6", "1");
        } else if (step == QLatin1String("unit")) {
            env.execute(QStringLiteral("OrderFormAdd"), header(no, 1));
            // Calls the procedure directly because line() has the unit HE built in.
            Procedures::call(c, QStringLiteral("hsp_OrderFormDetailAdd"),
                             QVariantList{no, QStringLiteral("D001"), QStringLiteral("XX"), m("1").toStored(),
                                          m("1").toStored(), QStringLiteral("0001"), 0, QString()});
        } else if (step == QLatin1String("resave")) {
            addOrder();
            QCOMPARE(check(), 0);
            // With newEdit 0 an unchecked order would be accepted, so it is the earlier check that
            // causes this refusal.
            env.execute(QStringLiteral("OrderFormAdd"), header(no, 0));
        } else if (step == QLatin1String("lineChecked")) {
            addOrder();
            QCOMPARE(check(), 0);
            line(no, QStringLiteral("D002"), "1", "1");
        } else if (step == QLatin1String("check2")) {
            addOrder();
            QCOMPARE(check(), 0);
            // The result is not compared, since this second check has to throw. The first one had
            // to return 0.
            check();
        } else if (step == QLatin1String("empty")) {
            env.execute(QStringLiteral("OrderFormAdd"), header(no, 1));
            check();
        }
    } catch (const DbError &) {
        refused = true;
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QVERIFY(refused);
    // A refused call must not leave its transaction open on the shared connection.
    QVERIFY(!c.inTransaction());
    // A checked order keeps its one line and its amount; nothing half-written.
    if (step == QLatin1String("resave") || step == QLatin1String("lineChecked") || step == QLatin1String("check2")) {
        // Shows that the refusal came before any write: a re-save that had gone through would have
        // removed the line, and an added D002 would make it two lines with an amount of 51.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM OrderFormDetail WHERE OrderFormNO = ?"), {no}).toInt(), 1);
        QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT OrderMoney FROM OrderForm WHERE OrderFormNO = ?"), {no})),
                 m("50"));
    }
}

void TestOrder::resaveReplacesLinesAndAmountIsTheirSum()
{
    const QString no = QStringLiteral("OF202601010000021000");
    DataEnv &env = DataEnv::instance();
    QCOMPARE(env.execute(QStringLiteral("OrderFormAdd"), header(no, 1)), 0);
    // The first version adds up to 1.00 + 3.30 + 2.00 = 6.30 over three lines, so leftovers from
    // it would show in both the count and the amount.
    line(no, QStringLiteral("D001"), "0.333", "3");
    line(no, QStringLiteral("D002"), "1.1", "3");
    line(no, QStringLiteral("D003"), "2", "1");
    // Saving the header again with NewEdit 0 drops the stored lines. That is why D002 and D003 can
    // be added once more below without being refused as duplicates, and why D001 is gone.
    QCOMPARE(env.execute(QStringLiteral("OrderFormAdd"), header(no, 0)), 0);
    line(no, QStringLiteral("D002"), "1.1", "3");
    line(no, QStringLiteral("D003"), "0.333", "3");
    Connection &c = conn();
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM OrderFormDetail WHERE OrderFormNO = ?"), {no}).toInt(), 2);
    // The sum of the line amounts: 3.30 + 1.00 (0.999 to the fen).
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT OrderMoney FROM OrderForm WHERE OrderFormNO = ?"), {no})),
             m("4.30"));
    // A missing header under NewEdit 0 is created.
    const QString other = QStringLiteral("OF202601010000031000");
    QCOMPARE(env.execute(QStringLiteral("OrderFormAdd"), header(other, 0)), 0);
    QVERIFY(c.scalar(QStringLiteral("SELECT OrderFormNO FROM OrderForm WHERE OrderFormNO = ?"), {other}).isValid());
}

void TestOrder::saveAndCheck_data()
{
    QTest::addColumn<bool>("right6");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("checked");
    QTest::newRow("right 6, check now") << true << int(Msg::AnsYes)
                                        << QStringList{"单据保存成功，是否复核！！", "单据复核成功！！"} << true;
    QTest::newRow("right 6, not now") << true << int(Msg::AnsNo)
                                      << QStringList{"单据保存成功，是否复核！！", "单据保存成功！！"} << false;
    // The prepared Yes has nothing to answer here: without the right the question about checking
    // is not asked, and the order stays unchecked.
    QTest::newRow("no right 6") << false << int(Msg::AnsYes) << QStringList{"单据保存成功！！"} << false;
}

void TestOrder::saveAndCheck()
{
    QFETCH(bool, right6);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    QFETCH(bool, checked);
    giveRights(right6);
    Msg::Script script;
    // The answer is queued before the window acts, because the question comes up inside
    // cmdSave_Click and is answered from the script there.
    script.answer(answer);
    frmOrder w;
    chooseSupplier(w, QStringLiteral("G01"));
    putLine(w, 1, QStringLiteral("D001"), QStringLiteral("HE-盒"), QStringLiteral("5.000"), QStringLiteral("10.000"));
    putLine(w, 2, QStringLiteral("D002"), QStringLiteral("PI-片"), QStringLiteral("0.500"), QStringLiteral("3.000"));
    // 5 times 10 is 50.00 and 0.5 times 3 is 1.50, together 51.50. The same amount must be in the
    // stored header after saving.
    QCOMPARE(w.lblMoney->text(), QStringLiteral("51.50元"));
    w.cmdSave_Click();
    // The whole list is compared, so an additional message or a different order of messages fails
    // as well.
    QCOMPARE(script.texts(), messages);
    QVERIFY(script.violations().isEmpty());
    // The number is given on saving; the refusal tests show that the field stays empty when
    // nothing was saved.
    const QString no = w.txtFormNo->text().trimmed();
    QVERIFY(no.startsWith(QLatin1String("OF")));
    Connection &c = conn();
    const RowSet head = c.query(QStringLiteral("SELECT GHSID, OrderMoney, CheckerID, JHFormNo FROM OrderForm WHERE OrderFormNO = ?"), {no});
    QCOMPARE(head.count(), 1);
    QCOMPARE(head.text(0, QStringLiteral("GHSID")), QStringLiteral("G01"));
    QCOMPARE(Money::fromStored(head.value(0, QStringLiteral("OrderMoney"))), m("51.5"));
    QCOMPARE(head.text(0, QStringLiteral("CheckerID")).trimmed(), checked ? QStringLiteral("0001") : QString());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM OrderFormDetail WHERE OrderFormNO = ?"), {no}).toInt(), 2);
    // State 4 stands for a checked order and 3 for one that is saved but not checked. Printing is
    // open to the checked one, and in both cases the window counts as unchanged.
    QCOMPARE(w.state(), checked ? 4 : 3);
    QCOMPARE(w.cmdPrint->isEnabled(), checked);
    QVERIFY(!w.changed());
}

void TestOrder::checkButtonWithoutRight()
{
    giveRights(false);
    Msg::Script script;
    frmOrder w;
    chooseSupplier(w, QStringLiteral("G01"));
    putLine(w, 1, QStringLiteral("D001"), QStringLiteral("HE-盒"), QStringLiteral("5.000"), QStringLiteral("10.000"));
    // The right is examined before anything is saved: after the refusal there is neither an order
    // in the store nor a number in the window, and the typed line is still there for the second
    // attempt.
    w.cmdCheck_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("您没有复核权限！！")});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM OrderForm")).toInt(), 0);
    QVERIFY(w.txtFormNo->text().isEmpty());

    // With the right the button saves and checks in one go.
    giveRights(true);
    // Removes the refusal from the record, so that the next comparison sees just the messages of
    // the second click.
    script.clear();
    w.cmdCheck_Click();
    // On this path the order is saved silently. The question whether to check is left out, since
    // the button already says so.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT CheckerID FROM OrderForm")).toString(), QStringLiteral("0001"));
    QCOMPARE(w.state(), 4);
}

void TestOrder::windowRefusals_data()
{
    QTest::addColumn<QString>("supplier");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<int>("dueInDays");
    QTest::addColumn<QString>("message");
    QTest::newRow("no supplier") << "" << "5" << "1" << 5 << "请先选择‘供货商’信息！！";
    // An empty supplier or price means that the step is left out altogether, not that an empty
    // text is entered. Here no line is typed at all.
    QTest::newRow("no lines") << "G01" << "" << "" << 5 << "请先输入数据！！";
    QTest::newRow("price 0") << "G01" << "0" << "1" << 5 << "订货价不能小于等于0！！";
    QTest::newRow("quantity 0") << "G01" << "5" << "0" << 5 << "订货数量不能小于等于0！！";
}

void TestOrder::windowRefusals()
{
    QFETCH(QString, supplier);
    QFETCH(QString, price);
    QFETCH(QString, qty);
    QFETCH(int, dueInDays);
    QFETCH(QString, message);
    Msg::Script script;
    frmOrder w;
    if (!supplier.isEmpty())
        chooseSupplier(w, supplier);
    if (!price.isEmpty())
        putLine(w, 1, QStringLiteral("D001"), QStringLiteral("HE-盒"), price, qty);
    w.dtpOrderDate->setDate(QDate::currentDate().addDays(dueInDays));
    w.cmdSave_Click();
    // One message is expected: the save stops at the first reason it finds. It leaves no order and
    // no number behind, and the button stays enabled so the user can correct the input and try
    // again.
    QVERIFY2(script.texts() == QStringList{message}, qPrintable(script.texts().join('|')));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM OrderForm")).toInt(), 0);
    QVERIFY(w.txtFormNo->text().isEmpty());
    QVERIFY(w.cmdSave->isEnabled());
}

void TestOrder::loadedCheckedOrderIsReadOnly()
{
    const QString no = QStringLiteral("OF202601010000041000");
    DataEnv &env = DataEnv::instance();
    QCOMPARE(env.execute(QStringLiteral("OrderFormAdd"), header(no, 1)), 0);
    // D002 is stored before D001 on purpose, so the order by drug code checked below cannot come
    // from the order of entry.
    line(no, QStringLiteral("D002"), "1.5", "2");
    line(no, QStringLiteral("D001"), "5", "10", QStringLiteral("备注一"));
    QCOMPARE(env.execute(QStringLiteral("OrderFormCheck"), QVariantList{no, QStringLiteral("0001"), 0}), 0);

    Msg::Script script;
    frmOrder w;
    // An unknown number leaves the window empty and raises no message, as the check of the script
    // at the end confirms.
    w.LoadBill(QStringLiteral("OF-none"));
    QVERIFY(w.txtFormNo->text().isEmpty());
    w.LoadBill(no);
    QCOMPARE(w.txtFormNo->text(), no);
    QCOMPARE(w.cboGHS->currentText(), QStringLiteral("G01-国药控股"));
    QCOMPARE(w.state(), 4);
    // The window is not shown in this test, so isVisible would be false for every control.
    // isHidden tells whether the control itself was hidden.
    QVERIFY(!w.imgCheck->isHidden());
    QVERIFY(!w.cmdSave->isEnabled());
    QVERIFY(!w.cmdDelete->isEnabled());
    QVERIFY(!w.cmdCheck->isEnabled());
    QVERIFY(w.cmdPrint->isEnabled());
    // Lines by drug code, price and quantity with three decimals.
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColMedi), QStringLiteral("D001"));
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColPrice), QStringLiteral("5.000"));
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColAmount), QStringLiteral("50.00"));
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColMemo), QStringLiteral("备注一"));
    QCOMPARE(w.grdData->textMatrix(2, frmOrder::ColQty), QStringLiteral("2.000"));
    // Row 0, the two lines and one empty row below them.
    QCOMPARE(w.grdData->rows(), 4);
    // D001 with 50.00 and D002 with 1.5 times 2, which is 3.00.
    QCOMPARE(w.lblMoney->text(), QStringLiteral("53.00元"));
    // The grid opens no editor on a checked order.
    w.grdData->setRow(1);
    w.grdData->setCol(frmOrder::ColPrice);
    // 13 is the Enter key. Calling the handler directly spares the test from showing the window
    // and giving the grid the focus.
    short key = 13;
    w.grdData_KeyPress(key);
    QVERIFY(w.txtInput1->isHidden());
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
}

void TestOrder::anotherSupplierStartsANewOrder()
{
    // Without the check right the save asks no question, so the script needs no answer, and the
    // order stays unchecked.
    giveRights(false);
    Msg::Script script;
    frmOrder w;
    chooseSupplier(w, QStringLiteral("G01"));
    putLine(w, 1, QStringLiteral("D001"), QStringLiteral("HE-盒"), QStringLiteral("5.000"), QStringLiteral("10.000"));
    w.cmdSave_Click();
    const QString no = w.txtFormNo->text();
    QVERIFY(!no.isEmpty());
    // The first order is already saved, so choosing another supplier clears the window for a new
    // order instead of changing the supplier of the stored one. Lines and number are emptied and
    // the save mode goes back to NEW.
    chooseSupplier(w, QStringLiteral("G02"));
    QVERIFY(w.txtFormNo->text().isEmpty());
    QVERIFY(w.grdData->textMatrix(1, frmOrder::ColMedi).isEmpty());
    QCOMPARE(w.saveMode(), QStringLiteral("NEW"));
    QCOMPARE(w.cboGHS->currentText(), QStringLiteral("G02-华东医药"));
    putLine(w, 1, QStringLiteral("D002"), QStringLiteral("HE-盒"), QStringLiteral("1.000"), QStringLiteral("1.000"));
    w.cmdSave_Click();
    QVERIFY(w.txtFormNo->text() != no);
    // The second save must have added an order: the first one still belongs to G01, and there are
    // now two.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT GHSID FROM OrderForm WHERE OrderFormNO = ?"), {no}).toString(),
             QStringLiteral("G01"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM OrderForm")).toInt(), 2);
}

void TestOrder::printOutGroupsByClass()
{
    gSysPara.ShopName = QStringLiteral("演示药房");
    const QString no = QStringLiteral("OF202601010000051000");
    DataEnv &env = DataEnv::instance();
    QCOMPARE(env.execute(QStringLiteral("OrderFormAdd"), header(no, 1)), 0);
    // D001 and D003 share a class, with D002 of another class between them. The report has to
    // bring them together, giving two subtotals; grouping the lines in drug code order would give
    // three.
    line(no, QStringLiteral("D001"), "5", "10");
    line(no, QStringLiteral("D002"), "1.5", "2");
    line(no, QStringLiteral("D003"), "2", "0.5");
    QCOMPARE(env.execute(QStringLiteral("OrderFormCheck"), QVariantList{no, QStringLiteral("0001"), 0}), 0);
    Msg::Script script;
    frmOrder w;
    w.LoadBill(no);
    const Rpt::Report r = w.orderReport(no);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("order.pdf"));
    QString error;
    QVERIFY2(Rpt::exportPdf(r, pdf, &error), qPrintable(error));
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("药品采购订单")), qPrintable(text));
    // Label and value are searched as one string, so the number must stand directly behind its
    // label.
    QVERIFY(text.contains(QStringLiteral("订货单号：") + no));
    QVERIFY(text.contains(QStringLiteral("供货商：国药控股")));
    QVERIFY(text.contains(QStringLiteral("操作员：0001")));
    QVERIFY(text.contains(QStringLiteral("有效日期：")));
    // Two classes: 西药 (D001 50.00 + D003 1.00) and 中成药 (D002 3.00).
    QVERIFY(text.contains(QStringLiteral("0101-西药")));
    QVERIFY(text.contains(QStringLiteral("0201-中成药")));
    QVERIFY(text.contains(QStringLiteral("51.00")));
    QVERIFY(text.contains(QStringLiteral("3.00")));
    QVERIFY(text.contains(QStringLiteral("54.00")));
    QCOMPARE(text.count(QStringLiteral("小计金额：(元)")), 2);
    QCOMPARE(text.count(QStringLiteral("合计金额：(元)")), 1);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
}

void TestOrder::quoteAndWildcardTextsKeptUnchanged()
{
    giveRights(false);
    Msg::Script script;
    frmOrder w;
    chooseSupplier(w, QStringLiteral("G01"));
    putLine(w, 1, QStringLiteral("D001"), QStringLiteral("HE-盒"), QStringLiteral("5.000"), QStringLiteral("1.000"));
    // The apostrophe would end a text literal in SQL, and percent and underscore are wildcards of
    // LIKE. All three must be stored and read back as plain characters, in the header and in the
    // line.
    const QString memo = QStringLiteral("O'Brien 50% a_b");
    w.txtMemo->setText(memo);
    w.grdData->setTextMatrix(1, frmOrder::ColMemo, memo);
    w.cmdSave_Click();
    const QString no = w.txtFormNo->text();
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Memo FROM OrderForm WHERE OrderFormNO = ?"), {no}).toString(), memo);
    // A second window is used so that the texts come from the store and not from what the first
    // window still holds.
    frmOrder again;
    again.LoadBill(no);
    QCOMPARE(again.txtMemo->text(), memo);
    QCOMPARE(again.grdData->textMatrix(1, frmOrder::ColMemo), memo);
}

namespace {
// Types into a grid cell: the first key opens the editor, Enter hands the value over.
void type(frmOrder &w, int row, int col, const QString &text)
{
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    // Key events need the focus on the grid first. The first character opens the editor, which
    // takes it over, and the rest is typed into the editor itself. The window must be active for
    // hasFocus to hold, which lineEntryThroughTheEditor waits for.
    w.grdData->setFocus();
    QTest::keyClicks(w.grdData, text.left(1));
    QVERIFY(w.txtInput1->hasFocus());
    QTest::keyClicks(w.txtInput1, text.mid(1));
    QTest::keyClick(w.txtInput1, Qt::Key_Return);
}
}

void TestOrder::lineEntryThroughTheEditor()
{
    Msg::Script script;
    frmOrder w;
    w.show();
    w.activateWindow();
    // A window that is not active gives its controls no keyboard focus, and the focus check in
    // type would fail.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    chooseSupplier(w, QStringLiteral("G01"));

    // A bundle is refused and the editor stays open.
    type(w, 1, frmOrder::ColMedi, QStringLiteral("ypd009"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("不能对捆绑药品进行订货！！")});
    QVERIFY(w.grdData->textMatrix(1, frmOrder::ColMedi).isEmpty());
    // The refusal left the editor open. It is closed here because type expects to start from the
    // grid, where the first key opens the editor.
    w.mclsEdit->StopInput();
    script.clear();

    type(w, 1, frmOrder::ColMedi, QStringLiteral("ypd001"));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    // Typing the help code ypd001 finds drug D001 and fills in the unit, the class and ColHelp2 as
    // well. A new empty row appears below, and the cursor moves on to the unit.
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColMedi), QStringLiteral("D001"));
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColUnit), QStringLiteral("HE-盒"));
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColClass), QStringLiteral("0101-西药"));
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColHelp2), QStringLiteral("ND001"));
    QCOMPARE(w.grdData->rows(), 3);
    QCOMPARE(w.grdData->col(), int(frmOrder::ColUnit));
    QCOMPARE(w.state(), 8);

    // A price of 0 is already refused in the editor, with another message than the one the save
    // gives in windowRefusals.
    type(w, 1, frmOrder::ColPrice, QStringLiteral("0"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("‘药品订价’应为大于0的数！！")});
    w.mclsEdit->StopInput();
    type(w, 1, frmOrder::ColPrice, QStringLiteral("0.5"));
    // The accepted text is written back with three decimals, and the cursor moves to the quantity.
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColPrice), QStringLiteral("0.500"));
    QCOMPARE(w.grdData->col(), int(frmOrder::ColQty));
    type(w, 1, frmOrder::ColQty, QStringLiteral("3"));
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColQty), QStringLiteral("3.000"));
    // 0.5 times 3 is 1.50. With the quantity entered the line is complete, so the cursor goes to
    // the drug column of the next row.
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColAmount), QStringLiteral("1.50"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("1.50元"));
    QCOMPARE(w.grdData->row(), 2);
    QCOMPARE(w.grdData->col(), int(frmOrder::ColMedi));

    // The same drug on another line is refused; on its own line it is taken again.
    script.clear();
    type(w, 2, frmOrder::ColMedi, QStringLiteral("ypd001"));
    QCOMPARE(script.shown().size(), 1);
    QVERIFY(w.grdData->textMatrix(2, frmOrder::ColMedi).isEmpty());
    w.mclsEdit->StopInput();
    script.clear();
    // The check for duplicates leaves out the line being edited. Taking the drug again starts the
    // line afresh: its price is cleared and the total falls to 0.00.
    type(w, 1, frmOrder::ColMedi, QStringLiteral("ypd001"));
    QVERIFY(script.shown().isEmpty());
    QVERIFY(w.grdData->textMatrix(1, frmOrder::ColPrice).isEmpty());
    QCOMPARE(w.lblMoney->text(), QStringLiteral("0.00元"));
}

void TestOrder::priceFiguresOfTheLine()
{
    Connection &c = conn();
    // Stores a receipt with one line of D001 directly in the tables. An empty CheckerID marks it
    // as unchecked, and the day decides which receipt is the latest.
    auto receipt = [&](const QString &no, int day, const char *price, const char *qty, bool checked) {
        c.exec(QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, JHMoney, CreateDate, UserID, CheckerID) "
                              "VALUES (?, 'G01', 0, ?, '0001', ?)"),
               {no, QDateTime(QDate(2026, 1, day), QTime(9, 0)), checked ? QStringLiteral("0001") : QStringLiteral("")});
        c.exec(QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, stockid) "
                              "VALUES (?, 'D001', 'B1', 'HE', ?, ?, 'K01')"),
               {no, m(price).toStored(), m(qty).toStored()});
    };
    // Without receipts the three prices are 0.00 and the last entry says that none was found. The
    // unit is the part behind the dash in HE-盒. The parentheses around the list keep its commas
    // from splitting the macro's arguments.
    QCOMPARE(JhPricePanels(QStringLiteral("D001"), QStringLiteral("药品D001"), QStringLiteral("HE-盒")),
             (QStringList{"编码：D001", "名称：药品D001", "单位:盒", "最高进价:0.00", "最低进价:0.00", "平均进价:0.00",
                          "未找到最近的进价"}));
    receipt(QStringLiteral("JH1"), 5, "4", "1", true);
    receipt(QStringLiteral("JH2"), 6, "6", "3", true);
    receipt(QStringLiteral("JH3"), 7, "1", "9", false);   // unchecked: not bought
    // The average is weighted by quantity: (4 × 1 + 6 × 3) / 4 = 5.50, where the plain mean would
    // be 5.00. The unchecked receipt is the cheapest and the latest, so counting it would turn
    // both the lowest and the latest price into 1.00.
    QCOMPARE(JhPricePanels(QStringLiteral("D001"), QStringLiteral("药品D001"), QStringLiteral("HE-盒")),
             (QStringList{"编码：D001", "名称：药品D001", "单位:盒", "最高进价:6.00", "最低进价:4.00", "平均进价:5.50",
                          "最近进价:6.00"}));
    // Without a drug the list keeps its seven entries, all empty, so its length is the same in
    // every case.
    QCOMPARE(JhPricePanels(QString(), QString(), QString()), QStringList(7, QString()));
}

void TestOrder::arrivalNoticeOfAnOrder()
{
    // The title of the notice begins with the shop name, so it is set before the report is made.
    gSysPara.ShopName = QStringLiteral("演示药房");
    const QString no = QStringLiteral("OF202601010000061000");
    DataEnv &env = DataEnv::instance();
    QCOMPARE(env.execute(QStringLiteral("OrderFormAdd"), header(no, 1)), 0);
    // Quantity 12 is looked for below as 12.000, the three decimals used for quantities.
    line(no, QStringLiteral("D002"), "1.5", "12");
    QCOMPARE(env.execute(QStringLiteral("OrderFormCheck"), QVariantList{no, QStringLiteral("0001"), 0}), 0);
    Msg::Script script;
    frmOrder w;
    w.LoadBill(no);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("gsp.pdf"));
    QString error;
    QVERIFY2(Rpt::exportPdf(w.gspReport(no), pdf, &error), qPrintable(error));
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("演示药房药品到货通知单（验收记录）")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("药品D002")));
    QVERIFY(text.contains(QStringLiteral("12.000")));
    QVERIFY(text.contains(QStringLiteral("拟购数量")));
    QVERIFY(script.shown().isEmpty());
}

void TestOrder::saveFirstOffersTheCheck_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("question");
    // Both ways out of an unsaved order ask first, each with its own wording; what follows a Yes
    // is the same.
    QTest::newRow("close") << "close" << "数据已经改变,退出前是否保存单据？";
    QTest::newRow("new") << "new" << "新建前是否保存单据？";
}

// Yes to "save first?" saves as the Save button does: the check is offered
// and, answered Yes, stamps the order.
void TestOrder::saveFirstOffersTheCheck()
{
    QFETCH(QString, action);
    QFETCH(QString, question);
    Msg::Script script;
    auto *w = new frmOrder;
    chooseSupplier(*w, QStringLiteral("G01"));
    putLine(*w, 1, QStringLiteral("D001"), QStringLiteral("HE-盒"), QStringLiteral("5.000"), QStringLiteral("10.000"));
    // Empties the record first, so that the comparison below starts with the question under test.
    // The answers are queued after it.
    script.clear();
    // The first Yes goes to the question about saving, the second to the offer to check the order.
    script.answer(Msg::AnsYes);
    script.answer(Msg::AnsYes);
    if (action == QLatin1String("close"))
        QVERIFY(w->close());
    else
        w->cmdNew->click();
    QCOMPARE(script.texts(), (QStringList{question, QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
    // Counts orders stamped by user 0001, which shows that the order was both saved and checked
    // before the window closed or was cleared.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM OrderForm WHERE CheckerID = '0001'")).toInt(), 1);
    QVERIFY(script.violations().isEmpty());
    delete w;
}

QTEST_MAIN(TestOrder)
#include "tst_order.moc"
