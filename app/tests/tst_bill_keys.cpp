// Every bill window the menus open, filled as a clerk fills it: opened by its
// menu item inside the main window on a 1024×768 screen, its header walked
// by Enter, a drug picked, each value of the line typed after an Enter. Every
// key goes to whatever holds the focus, so each Enter must leave the cursor
// where the next value belongs; each value must then stand in its own
// column, kept exactly, and the bill must be saved with it.
#include "BillKinds.h"
#include "BillWindow.h"
#include "CounterScreen.h"
#include "FlexGrid.h"
#include "FormNoServer.h"
#include "MessageService.h"
#include "Money.h"
#include "RowSet.h"
#include "Startup.h"
#include "TestSupport.h"
#include "WindowCatalog.h"
#include "clsEditGrid.h"
#include "frmAddStockInit.h"
#include "frmMain.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleOption>
#include <QAbstractItemView>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "KeyTable.h"

using KeyTable::focusName;
using KeyTable::settle;
using KeyTable::typeKeys;

namespace {
// The grid column whose header is `caption`, shown.
int column(FlexGrid *g, const QString &caption)
{
    for (int c = 0; c < g->cols(); ++c)
        if (g->textMatrix(0, c).trimmed() == caption && g->colWidth(c) > 0)
            return c;
    return -1;
}

// Checks row `row` against "caption=text", "caption~quantity" and
// "caption$amount" (the exact values the cells keep).
void checkCells(FlexGrid *g, int row, const QStringList &cells, const std::function<QString(QString)> &fill,
                const QString &context)
{
    for (const QString &c : cells) {
        const qsizetype at = c.indexOf(QRegularExpression(QStringLiteral("[=~$]")));
        const int col = column(g, c.left(at));
        QVERIFY2(col > 0, qPrintable(c));
        const QString want = fill(c.mid(at + 1));
        switch (c.at(at).unicode()) {
        case '=':
            QVERIFY2(g->textMatrix(row, col).trimmed() == want, qPrintable(c + QStringLiteral(" | ") + context));
            break;
        case '~':
            QVERIFY2(g->cellQtyInUnit(row, col) == *Money::parse(want),
                     qPrintable(c + QStringLiteral(" holds ") + g->cellQtyInUnit(row, col).toString(4) + QStringLiteral(" | ")
                                + context));
            break;
        default:
            QVERIFY2(g->cellMoney(row, col) == *Money::parse(want),
                     qPrintable(c + QStringLiteral(" holds ") + g->cellMoney(row, col).toString(4) + QStringLiteral(" | ")
                                + context));
            break;
        }
    }
}
}

class TestBillKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    // First: the client's one open bill is settled by the table's rows.
    void clientTakenByTheRightArrow();
    // A list cell's keys with its editor open, in each kind of list cell
    // (before the table's rows settle the open bills it lists).
    void listKeysInAnOpenCell_data();
    void listKeysInAnOpenCell();
    void lineByKeys_data();
    void lineByKeys();
    // The windows of a branch, with the store taken for branch %branch%.
    void lineAtBranch_data();
    void lineAtBranch();
    // Enter on the empty code cell of the entry row, then on 保存.
    void saveReachedByEnter_data();
    void saveReachedByEnter();
    // The exit button's letter with a cell's editor open.
    void exitWithAnEditorOpen_data();
    void exitWithAnEditorOpen();
    // Last: its opening stock clears the bookings of the store.
    void stockWindowsByKeys_data();
    void stockWindowsByKeys();

private:
    void addWaitingReturn(Connection &c);
    // Opens the bill window of menu item `item` and types `keys` into it;
    // no box may have told the clerk off on the way.
    BillWindow *openAndType(const QString &item, const QString &keys, Msg::Script &script);
    QString fill(QString text) const;
    std::unique_ptr<TestStore> m_store;
    QMap<QString, QString> m_demo;
};

void TestBillKeys::initTestCase()
{
    KeyTable::openDemoStore(m_store);
    if (QTest::currentTestFailed())
        return;
    Connection &c = m_store->conn();
    // A clerk may type a code slowly: a list's own search by typed keys
    // forgets the earlier keys of a code after this pause.
    QApplication::setKeyboardInputInterval(1);

    KeyTable::findDemoCodes(c, m_demo);
    auto first = [&c](const QString &sql, const QVariantList &args = {}) { return KeyTable::firstOf(c, sql, args); };
    // The drug's smallest and its largest unit other than the default one.
    for (const auto &[name, order] : {std::pair{"unit2", "ASC"}, std::pair{"unit3", "DESC"}}) {
        m_demo[QString::fromLatin1(name)] =
            first(QStringLiteral("SELECT TRIM(U.UnitID) || '-' || TRIM(U.UnitName) FROM MediInfo M "
                                 "JOIN UnitConvertDetail D ON D.UnitConvertId = M.UnitConvertID "
                                 "JOIN MediUnit U ON U.UnitID = D.UnitID "
                                 "WHERE M.MediID = ? AND D.UnitID <> M.DefaultUnit ORDER BY D.Levels %1 LIMIT 1")
                      .arg(QString::fromLatin1(order)),
                  {m_demo.value(QStringLiteral("drug"))});
        m_demo[QString::fromLatin1(name) + QStringLiteral("code")] =
            m_demo.value(QString::fromLatin1(name)).section(QLatin1Char('-'), 0, 0);
    }
    // The two rooms as their lists show them.
    m_demo[QStringLiteral("roomitem")] =
        first(QStringLiteral("SELECT TRIM(StockID) || '-' || TRIM(StockName) FROM StockList WHERE StockID = ?"),
              {m_demo.value(QStringLiteral("room"))});
    m_demo[QStringLiteral("room2item")] =
        first(QStringLiteral("SELECT TRIM(StockID) || '-' || TRIM(StockName) FROM StockList WHERE StockID = ?"),
              {m_demo.value(QStringLiteral("room2"))});
    KeyTable::addBillsToFill(c, m_demo);
    if (QTest::currentTestFailed())
        return;
    addWaitingReturn(c);
    KeyTable::allFound(m_demo);
    KeyTable::showMainWindow();
    KeyTable::pickersTakeFirstRow();
}

// A branch's return of 12 of the drug in its smallest unit, come to the
// head office and waiting for its confirmation.
void TestBillKeys::addWaitingReturn(Connection &c)
{
    auto d = [this](const char *key) { return m_demo.value(QLatin1String(key)); };
    auto v = [](int n) { return Money::fromInt(n).toStored(); };
    const QString waiting = FormNoServer::drawBillNo(c, QStringLiteral("FD"), d("branch"), QDate::currentDate());
    m_demo[QStringLiteral("waiting")] = waiting;
    c.exec(QStringLiteral("INSERT INTO FdTransFormByFd (TransFormNo, FromFd, ToFd, UserID, CreateDate, CheckerID, CheckDate) "
                          "VALUES (?, ?, '1000', '0001', CURRENT_TIMESTAMP, '0001', CURRENT_TIMESTAMP)"),
           {waiting, d("branch")});
    c.exec(QStringLiteral("INSERT INTO FdTransFormByFdDetail (TransFormNo, MediID, BatchNo, UnitID, Quantity, MinConvert, "
                          "BaseConvert, MaxConvert, SalePrice, BatchPrice, CostPrice, SaleMoney, BatchMoney, CostMoney, "
                          "UsefulDate, StockID, FromStockID, UserID) "
                          "VALUES (?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, '2028-06-30', ?, ?, '0001')"),
           {waiting, d("drug"), d("batch"), d("minunit"), v(12), v(12), v(2), v(1), v(1), v(24), v(12), v(12), d("room"),
            d("room")});
}

void TestBillKeys::cleanupTestCase()
{
    KeyTable::closeDemoStore(m_store);
}

void TestBillKeys::cleanup()
{
    Msg::Script script;
    KeyTable::closeWorkWindows();
}

QString TestBillKeys::fill(QString text) const
{
    return KeyTable::fill(text, m_demo);
}

// In the client settlement the Right arrow takes the typed client as Enter
// does: a client with open bills, the cursor goes on to the memo.
void TestBillKeys::clientTakenByTheRightArrow()
{
    Msg::Script script;
    BillWindow *w = KeyTable::openBillWindow(QStringLiteral("mnuBatchJKForm"));
    if (!w)
        return;
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                 QStringLiteral("cboClient"));
    typeKeys(w->grdData, fill(QStringLiteral("%client%{Right}")));
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                 QStringLiteral("txtMemo"));
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
}

void TestBillKeys::lineByKeys_data()
{
    QTest::addColumn<QString>("item");     // the menu item that opens the window
    QTest::addColumn<QString>("start");    // the control the cursor starts in
    QTest::addColumn<QString>("keys");
    // Row 1 of the grid after the keys: "caption=text" for the cell's text,
    // "caption~number" for a quantity as kept, "caption$number" for a price
    // or amount as kept.
    QTest::addColumn<QStringList>("cells");
    // A line value as stored: a statement over the saved bill (its number bound).
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("storedValue");

    // A settlement's line is an open bill and what is paid of it: the
    // partner, the memo; the bill number typed into the cell's list, the
    // amount after Enter; the difference is written off.
    QTest::newRow("supplier settlement")
        << "mnuJKByJH" << "cboGHS" << "%supplier%{Enter}{Enter}{Enter}%owed%{Enter}{Enter}80{Enter}{Alt+S}"
        << QStringList{"单据号=%owed%", "结款金额$80"}
        << "SELECT SettleMoney FROM JKFormDetail WHERE JKFormNo = ?" << "80";
    // The memo's Enter lands on the bill cell: the number is typed
    // straight into it, and 80 straight into the amount it moves to.
    QTest::newRow("client settlement")
        << "mnuBatchJKForm" << "cboClient" << "%client%{Enter}{Enter}%bsopen%{Enter}80{Enter}{Alt+S}"
        << QStringList{"单据号=%bsopen%", "结款金额$80"}
        << "SELECT SettleMoney FROM BJFormDetail WHERE BJFormNo = ?" << "80";
    // A cell's list dropped by Alt+Down or F4, its entry chosen by typing
    // its code (the largest unit's shares its first digit with the
    // smallest's); Enter takes it from the list, Enter again the cell.
    QTest::newRow("goods receipt, unit and room from their lists")
        << "mnuJHJH" << "cboGHS"
        << "%supplier%{Enter}{Enter}{Enter}{Enter}%drug%{Enter}B2402{Enter}{Alt+Down}%unit3code%{Enter}{Enter}20271231{Enter}"
           "12.5{Enter}10{Enter}{F4}%room2%{Enter}{Enter}{Alt+S}"
        << QStringList{"药品编码=%drug%", "药品批号=B2402", "单位=%unit3%", "进货单价$12.5", "数量~10", "货位编号=%room2item%"}
        << "SELECT Quantity FROM JHFormDetail WHERE JHFormNO = ?" << "10";
    // F2 opens the unit the drug brought; the code typed over it chooses
    // another.
    QTest::newRow("room transfer, unit changed by F2")
        << "mnuStockTrans" << "cboFromStock" << "%room%{Enter}%room2%{Enter}{Enter}%drug%{Enter}{F2}%unit2code%{Enter}2{Enter}{Alt+S}"
        << QStringList{"药品编码=%drug%", "单位=%unit2%", "调拨数量~2"}
        << "SELECT Quantity FROM TransFormDetail WHERE TransFormNo = ?" << "2";
    // The store and the memo; the drug from the picker; the batch and the
    // unit it brought pass with Enter; 2 is the quantity.
    QTest::newRow("transfer to a branch")
        << "mnuBaseInfoMediGroup" << "cboToStock" << "%branch%{Enter}{Enter}%drug%{Enter}{Enter}{Enter}2{Enter}{Alt+S}"
        << QStringList{"药品编码=%drug%", "单位=%unit%", "调拨数量~2", "调拨数量=2.000"}
        << "SELECT Quantity FROM FdTransFormDetail WHERE TransFormNo = ?" << "2";
    // The supplier, the payment and the purchase kind, the memo; the drug,
    // its batch typed, its unit passes; the expiry, the price and the
    // quantity typed; the room chosen by its code.
    QTest::newRow("goods receipt")
        << "mnuJHJH" << "cboGHS" << "%supplier%{Enter}{Enter}{Enter}{Enter}%drug%{Enter}B2401{Enter}{Enter}20271231{Enter}12.5{Enter}10{Enter}%room%{Enter}{Alt+S}"
        << QStringList{"药品编码=%drug%", "药品批号=B2401", "单位=%unit%", "有效期=2027-12-31", "进货单价$12.5", "数量~10"}
        << "SELECT Quantity FROM JHFormDetail WHERE JHFormNO = ?" << "10";
    QTest::newRow("order to a supplier")
        << "mnuJHOrder" << "cboGHS" << "%supplier%{Enter}{Enter}%drug%{Enter}{Enter}12.5{Enter}10{Enter}{Alt+S}"
        << QStringList{"药品编码=%drug%", "单位=%unit%", "订货单价$12.5", "数量~10"}
        << "SELECT Quantity FROM OrderFormDetail WHERE OrderFormNO = ?" << "10";
    // The rooms and the memo; the drug, its unit, the quantity.
    QTest::newRow("room transfer")
        << "mnuStockTrans" << "cboFromStock" << "%room%{Enter}%room2%{Enter}{Enter}%drug%{Enter}{Enter}2{Enter}{Alt+S}"
        << QStringList{"药品编码=%drug%", "单位=%unit%", "调拨数量~2"}
        << "SELECT Quantity FROM TransFormDetail WHERE TransFormNo = ?" << "2";
    // The room and the memo; the drug, its batch typed, its unit passes,
    // the quantity.
    QTest::newRow("loss")
        << "mnuStockLoss" << "cboStock" << "%room%{Enter}{Enter}%drug%{Enter}%batch%{Enter}{Enter}1{Enter}{Alt+S}"
        << QStringList{"药品编码=%drug%", "药品批号=%batch%", "单位=%unit%", "报损数量~1"}
        << "SELECT Quantity FROM LossFormDetail WHERE FormNo = ?" << "1";
    // An overflow takes an expiry after the quantity: its placeholder is no
    // value, Enter opens the date to be typed.
    QTest::newRow("overflow")
        << "mnuSYMgr" << "cboStock" << "%room%{Enter}{Enter}%drug%{Enter}%batch%{Enter}{Enter}1{Enter}{Enter}20271231{Enter}{Alt+S}"
        << QStringList{"药品编码=%drug%", "药品批号=%batch%", "单位=%unit%", "升溢数量~1", "有效期=2027-12-31"}
        << "SELECT Quantity FROM LossFormDetail WHERE FormNo = ?" << "1";
    // The memo and the date; the drug, its unit, the new cost.
    QTest::newRow("cost-price correction")
        << "MnuMediCostPriceModify" << "txtMemo" << "{Enter}{Enter}%drug%{Enter}{Enter}9.9{Enter}{Alt+S}"
        << QStringList{"药品编码=%drug%", "单位=%unit%", "新成本价$9.9"}
        << "" << "";
    // The date; the drug, its unit, the quantity and an empty memo.
    QTest::newRow("requisition")
        << "MnuBdBsForm" << "dtpOrderDate" << "{Enter}%drug%{Enter}{Enter}5{Enter}{Enter}{Enter}{Alt+S}"
        << QStringList{"药品编码=%drug%", "单位=%unit%", "请货数量~5"}
        << "" << "";
    // Client, salesperson, cash, memo; the drug and its picker row; the
    // batch and unit the picker gave pass; 5 is the quantity, the price passes.
    QTest::newRow("wholesale sale")
        << "mnuBatchSaleForm" << "cboClient" << "%client%{Enter}0001{Enter}{Enter}{Enter}%bdrug%{Enter}{Enter}{Enter}5{Enter}{Enter}{Alt+S}"
        << QStringList{"药品编码=%bdrug%", "数量~5"}
        << "SELECT Quantity FROM BSFormDetail WHERE BSFormNO = ?" << "5";
    QTest::newRow("wholesale order")
        << "mnuBSOrderform" << "cboClient" << "%client%{Enter}{Enter}%bdrug%{Enter}{Enter}3{Enter}{Enter}{Alt+S}"
        << QStringList{"药品编码=%bdrug%", "数量~3"}
        << "SELECT OrderQuan FROM BSOrderFormDetail WHERE BSOrderFormNO = ?" << "3";
    // Salesperson, own use, memo; the gift drug, its batch and unit pass.
    QTest::newRow("gift")
        << "MnuZpzc" << "TxtSaler" << "0001{Enter}{Enter}{Enter}%gift%{Enter}{Enter}{Enter}2{Enter}{Alt+S}"
        << QStringList{"药品编码=%gift%", "数量~2"}
        << "SELECT Quantity FROM ZpZcFormDetail WHERE BSFormNO = ?" << "2";
    // Client, returner; back from the sale list's button to the sale
    // number, the memo; the first line returns 1.
    QTest::newRow("wholesale return")
        << "mnuBatchTHForm" << "cboClient" << "%client%{Enter}0001{Enter}{Backtab}%sale%{Enter}{Enter}1{Enter}{Alt+S}"
        << QStringList{"退货数量~1"}
        << "SELECT SUM(THQuantity) FROM BTFormDetail WHERE BTFormNO = ?" << "1";
    // The supplier; the receipt's number loads its lines; the memo; the
    // return price passes, 1 is the quantity.
    QTest::newRow("return to a supplier")
        << "mnuJHTH" << "cboGHS" << "%supplier%{Enter}%receipt%{Enter}M1{Enter}{Enter}1{Enter}{Alt+S}"
        << QStringList{"#txtMemo=M1", "药品编码=%drug%", "药品批号=THB1", "退货单价$5", "退货数量~1"}
        << "SELECT THQuan FROM THFormDetail WHERE THFormNo = ?" << "1";
    // The room and the memo; the drug and the batch the picker gave, its
    // unit passes; 5 counted, an empty line memo.
    QTest::newRow("stock correction")
        << "RightStock" << "cboStock" << "%room%{Enter}{Enter}%drug%{Enter}{Enter}{Enter}5{Enter}{Enter}{Enter}{Alt+S}"
        << QStringList{"药品编码=%drug%", "药品批号=%batch%", "单位=%unit%", "手盘数量~5"}
        << "SELECT RealQuan FROM PHFormDetail WHERE FormNo = ?" << "5";
    // The sale type; Enter on an empty member goes to the lines, so the
    // sale is reached by Tab. Its number loads its lines and passes to the
    // salesperson it names; the room taking the goods and the clerk; the
    // line's price passes, 1 is the quantity, its room passes and its clerk
    // is chosen by code; Enter on the next, empty line goes to the money
    // paid back, and the return is confirmed.
    QTest::newRow("retail return")
        << "mnuSaleTH" << "cboSaleType" << "{Enter}{Tab}%retailsaleTyped%{Enter}{Enter}%room%{Enter}0001{Enter}{Enter}1{Enter}{Enter}0001{Enter}{Enter}{Enter}{Alt+O}"
        << QStringList{"#txtSaleFormNo=%retailsale%", "药品编码=%drug%", "药品批号=%batch%", "单位=%unit%", "退货单价$6",
                       "退货数量~1"}
        << "SELECT Quantity FROM SaleTHFormDetail WHERE SaleTHFormNo = ?" << "1";
    // The branch the goods come from and the memo; the transfers waiting
    // from it listed and the first one taken; its lines are confirmed as
    // they came.
    QTest::newRow("transfer confirmation")
        << "TelConnection" << "cboFromStock" << "%branch%{Enter}{Enter}{Alt+B}{Alt+S}"
        << QStringList{"#txtDbFomrNo=%waiting%", "药品编码=%drug%", "药品批号=%batch%", "调入数量~12"}
        << "SELECT Quantity FROM FdAcTransformdetail WHERE ACFormNo = ?" << "12";
}

void TestBillKeys::lineAtBranch_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("storedValue");
    // The store the goods go back to; the confirmation's number loads its
    // lines; the memo; 1 is the quantity returned.
    QTest::newRow("branch return")
        << "MnuFdFhGl" << "cboGHS" << "1000{Enter}%confirmed%{Enter}{Enter}1{Enter}{Alt+S}"
        << QStringList{"#txtJHFormNo=%confirmed%", "药品编码=%drug%", "药品批号=%batch%", "退货数量~1"}
        << "SELECT Quantity FROM FdTransFormDetail WHERE TransFormNo = ?" << "1";
}

void TestBillKeys::lineAtBranch()
{
    const KeyTable::AtStore store(m_demo.value(QStringLiteral("branch")));
    lineByKeys();
}

void TestBillKeys::lineByKeys()
{
    QFETCH(QString, item);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QStringList, cells);
    QFETCH(QString, stored);
    QFETCH(QString, storedValue);

    Msg::Script script;
    // Every question is answered yes: a price above the last one, the
    // offered check.
    KeyTable::answerYes(script);
    BillWindow *w = KeyTable::openBillWindow(item);
    if (!w)
        return;
    QCOMPARE(QApplication::focusWidget()->objectName(), start);
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));

    // A window the flow does not expect (a new-drug offer, a list) would
    // hold the keys in its own loop: it is closed and named instead.
    QStringList strays;
    QTimer guard;
    guard.setInterval(50);
    connect(&guard, &QTimer::timeout, [&strays] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || qobject_cast<frmSelHelpWord *>(modal))
            return;
        strays << QString::fromLatin1(modal->metaObject()->className());
        modal->close();
    });
    guard.start();
    // Up to the save no box may tell the clerk off ("choose … first", a
    // refused value): each such box means a key landed where it did not belong.
    const QString all = fill(keys);
    // The save is the last Alt letter ({Alt+S}, or the return's {Alt+O}).
    const qsizetype saveAt = all.lastIndexOf(QStringLiteral("{Alt+"));
    QVERIFY2(saveAt >= 0, qPrintable(all));
    typeKeys(w->grdData, all.left(saveAt));
    const QStringList told = KeyTable::toldOff(script);
    QVERIFY2(told.isEmpty(), qPrintable(told.join(QLatin1Char('|'))));
    typeKeys(w->grdData, all.mid(saveAt));
    guard.stop();
    QVERIFY2(strays.isEmpty(), qPrintable(strays.join(QLatin1Char(' '))));
    if (QTest::currentTestFailed()) {
        qWarning("focus on %s, cell %d/%d; shown: %s", qPrintable(focusName()), w->grdData->row(), w->grdData->col(),
                 qPrintable(script.texts().join(QLatin1Char('|'))));
        return;
    }
    // A mnemonic clicks its button a moment after the key.
    auto lines = [w] {
        QStringList rows;
        for (int r = 1; r < w->grdData->rows(); ++r) {
            QStringList cells;
            for (int c = 1; c < w->grdData->cols(); ++c)
                if (w->grdData->colWidth(c) > 0)
                    cells << w->grdData->textMatrix(0, c).trimmed() + QLatin1Char('=') + w->grdData->textMatrix(r, c).trimmed();
            rows << cells.join(QLatin1Char(' '));
        }
        return rows.join(QStringLiteral(" / "));
    };
    QTRY_VERIFY2(!w->txtFormNo->text().trimmed().isEmpty() && !w->changed(),
                 qPrintable(script.texts().join(QLatin1Char('|')) + QStringLiteral(" | lines: ") + lines()));
    const QString shown = script.texts().join(QLatin1Char('|'));
    FlexGrid *g = w->grdData;
    // "#name=text": the header box `name` holds the text.
    QStringList lineCells;
    for (const QString &c : cells) {
        if (!c.startsWith(QLatin1Char('#'))) {
            lineCells << c;
            continue;
        }
        const qsizetype eq = c.indexOf(QLatin1Char('='));
        auto *box = w->findChild<QLineEdit *>(c.mid(1, eq - 1));
        QVERIFY2(box, qPrintable(c));
        QCOMPARE(box->text().trimmed(), fill(c.mid(eq + 1)));
    }
    checkCells(g, 1, lineCells, [this](const QString &t) { return fill(t); }, QStringLiteral("lines: ") + lines());
    if (QTest::currentTestFailed())
        return;
    // The line was taken whole: the next row is the empty entry row.
    QVERIFY2(g->textMatrix(2, w->config().keyCol).trimmed().isEmpty(), qPrintable(shown));
    if (stored.isEmpty())
        return;
    const QString no = w->txtFormNo->text().trimmed();
    const Money value = Money::fromStored(m_store->conn().scalar(stored, {no}));
    // A return's figures may be stored negative.
    QCOMPARE((value < Money() ? -value : value).toString(3), Money::parse(storedValue)->toString(3));
}

BillWindow *TestBillKeys::openAndType(const QString &item, const QString &keys, Msg::Script &script)
{
    BillWindow *w = KeyTable::openBillWindow(item);
    if (!w)
        return nullptr;
    typeKeys(w->grdData, fill(keys));
    if (QTest::currentTestFailed())
        return nullptr;
    const QStringList told = KeyTable::toldOff(script);
    if (!told.isEmpty()) {
        QTest::qFail(qPrintable(told.join(QLatin1Char('|'))), __FILE__, __LINE__);
        return nullptr;
    }
    return w;
}

namespace {
// The windows open: the work area's and the others on the screen.
QList<QWidget *> openWindows()
{
    QList<QWidget *> open;
    for (QMdiSubWindow *s : frmMain::instance()->mdiArea()->subWindowList())
        if (s->isVisible())
            open << s;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (t->isVisible() && !(t->windowFlags() & Qt::Popup) && !t->inherits("QTipLabel"))
            open << t;
    return open;
}
}

// With a list cell's editor open (F2), F4 and Alt+Down drop the cell's list,
// not the main window's menu item of that key (会员管理 on F4): no window
// opens. Escape closes the list, Escape again the editor, and the cell keeps
// the value it had; nothing was said to the clerk.
void TestBillKeys::listKeysInAnOpenCell_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("keys");      // the line filled up to the list cell
    QTest::addColumn<QString>("caption");   // the list cell's column
    QTest::addColumn<QString>("listKey");
    const struct {
        const char *name, *item, *keys, *caption;
    } cells[] = {
        {"wholesale sale, unit", "mnuBatchSaleForm", "%client%{Enter}0001{Enter}{Enter}{Enter}%bdrug%{Enter}", "单位"},
        {"wholesale sale, room", "mnuBatchSaleForm", "%client%{Enter}0001{Enter}{Enter}{Enter}%bdrug%{Enter}", "货位编号"},
        {"room transfer, unit", "mnuStockTrans", "%room%{Enter}%room2%{Enter}{Enter}%drug%{Enter}", "单位"},
        {"loss, batch", "mnuStockLoss", "%room%{Enter}{Enter}%drug%{Enter}%batch%{Enter}", "药品批号"},
        {"loss, empty batch", "mnuStockLoss", "%room%{Enter}{Enter}%drug%{Enter}", "药品批号"},
        {"supplier settlement, bill number", "mnuJKByJH", "%supplier%{Enter}{Enter}{Enter}%owed%{Enter}", "单据号"},
        {"client settlement, bill number", "mnuBatchJKForm", "%client%{Enter}{Enter}%bsopen%{Enter}", "单据号"},
    };
    for (const auto &c : cells)
        for (const char *key : {"{F4}", "{Alt+Down}"})
            QTest::addRow("%s, %s", c.name, key) << c.item << c.keys << QString::fromUtf8(c.caption) << key;
}

void TestBillKeys::listKeysInAnOpenCell()
{
    QFETCH(QString, item);
    QFETCH(QString, keys);
    QFETCH(QString, caption);
    QFETCH(QString, listKey);
    Msg::Script script;
    BillWindow *w = openAndType(item, keys, script);
    if (!w)
        return;
    FlexGrid *g = w->grdData;
    const int col = column(g, caption);
    QVERIFY2(col > 0, qPrintable(caption));
    // The cursor to the line's list cell.
    QVERIFY(!w->mclsEdit->isInputting());
    g->setRow(1);
    g->setCol(col);
    g->setFocus();
    const QString before = g->textMatrix(1, col);
    const QList<QWidget *> windows = openWindows();
    script.clear();

    typeKeys(g, QStringLiteral("{F2}") + listKey);
    settle();
    QCOMPARE(openWindows(), windows);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(w->cboInput1->isVisible());
    QTRY_VERIFY(w->cboInput1->view()->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), w->cboInput1->view()->window());

    typeKeys(g, QStringLiteral("{Esc}"));
    QTRY_VERIFY(!w->cboInput1->view()->isVisible());
    QVERIFY(w->cboInput1->isVisible());
    typeKeys(g, QStringLiteral("{Esc}"));
    QVERIFY(!w->cboInput1->isVisible());
    QCOMPARE(QApplication::focusWidget(), g);
    QCOMPARE(g->textMatrix(1, col), before);
    QCOMPARE(openWindows(), windows);
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
}

// Enter on the empty code cell of the entry row opens it, Enter again puts
// the cursor on 保存, which shows it has the focus; Enter there saves.
void TestBillKeys::saveReachedByEnter_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("keys");   // a line entered, the cursor on the next code cell
    QTest::newRow("loss") << "mnuStockLoss" << "%room%{Enter}{Enter}%drug%{Enter}%batch%{Enter}{Enter}1{Enter}";
    QTest::newRow("room transfer") << "mnuStockTrans" << "%room%{Enter}%room2%{Enter}{Enter}%drug%{Enter}{Enter}2{Enter}";
    QTest::newRow("order to a supplier") << "mnuJHOrder" << "%supplier%{Enter}{Enter}%drug%{Enter}{Enter}12.5{Enter}10{Enter}";
}

void TestBillKeys::saveReachedByEnter()
{
    QFETCH(QString, item);
    QFETCH(QString, keys);
    Msg::Script script;
    KeyTable::answerYes(script);
    BillWindow *w = openAndType(item, keys, script);
    if (!w)
        return;
    FlexGrid *g = w->grdData;
    QCOMPARE(g->row(), 2);
    QCOMPARE(g->col(), w->config().keyCol);
    typeKeys(g, QStringLiteral("{Enter}{Enter}"));
    QCOMPARE(QApplication::focusWidget(), w->cmdSave);
    // What the style reads to draw the button's focus mark.
    QStyleOption look;
    look.initFrom(w->cmdSave);
    QVERIFY(look.state & QStyle::State_HasFocus);
    QVERIFY(look.state & QStyle::State_KeyboardFocusChange);
    QVERIFY(w->txtFormNo->text().trimmed().isEmpty());
    typeKeys(g, QStringLiteral("{Enter}"));
    QTRY_VERIFY2(!w->txtFormNo->text().trimmed().isEmpty() && !w->changed(),
                 qPrintable(script.texts().join(QLatin1Char('|'))));
}

// Alt+E with a cell's editor open, its value empty or typed: the editor
// closes as it is (nothing checked, the cell as it was) and the exit
// question is asked; cancel stays in the window, no then closes it.
void TestBillKeys::exitWithAnEditorOpen_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("caption");   // the cell whose editor is open
    QTest::newRow("loss, empty batch list") << "mnuStockLoss" << "%room%{Enter}{Enter}%drug%{Enter}{Enter}" << "药品批号";
    QTest::newRow("goods receipt, batch typed")
        << "mnuJHJH" << "%supplier%{Enter}{Enter}{Enter}{Enter}%drug%{Enter}B24" << "药品批号";
    QTest::newRow("wholesale sale, quantity typed")
        << "mnuBatchSaleForm" << "%client%{Enter}0001{Enter}{Enter}{Enter}%bdrug%{Enter}{Enter}{Enter}5" << "数量";
}

void TestBillKeys::exitWithAnEditorOpen()
{
    QFETCH(QString, item);
    QFETCH(QString, keys);
    QFETCH(QString, caption);
    Msg::Script script;
    QStringList asked;
    int answer = Msg::AnsCancel;
    script.onShow = [&](const Msg::Request &r) {
        asked << r.text;
        if (r.buttons != Msg::OK)
            script.answer(answer);
    };
    BillWindow *w = openAndType(item, keys, script);
    if (!w)
        return;
    FlexGrid *g = w->grdData;
    const int col = column(g, caption);
    QVERIFY2(col > 0, qPrintable(caption));
    QVERIFY(w->mclsEdit->isInputting());
    QCOMPARE(w->mclsEdit->editCol(), col);
    const QString before = g->textMatrix(1, col);
    asked.clear();
    const QStringList question{QStringLiteral("数据已经改变,退出前是否保存单据？")};
    typeKeys(g, QStringLiteral("{Alt+E}"));
    QTRY_COMPARE(asked, question);
    QVERIFY(w->isVisible());
    QVERIFY(!w->mclsEdit->isInputting());
    QVERIFY(!w->txtInput1->isVisible() && !w->cboInput1->isVisible());
    QCOMPARE(g->textMatrix(1, col), before);
    // Called off, the exit leaves the clerk on the cell.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(g));
    QCOMPARE(g->col(), col);

    asked.clear();
    answer = Msg::AnsNo;
    QPointer<BillWindow> alive(w);
    typeKeys(g, QStringLiteral("{Alt+E}"));
    QTRY_VERIFY(!alive || !alive->isVisible());
    QCOMPARE(asked, question);
}

// The stock windows that are no bills, filled as a clerk fills them: the
// stocktaking sheet taken for a room at its smallest unit and saved; an
// opening row entered in the dialog the list opens, the list refreshed.
// Every key goes to whatever holds the focus; each value must then stand
// in its own column of the drug's row and be stored.
void TestBillKeys::stockWindowsByKeys_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    // The keys typed into the entry dialog a key of the window opens.
    QTest::addColumn<QString>("dialogKeys");
    // The boxes the window shows on the way, all of them (a box more means
    // a key landed where it did not belong).
    QTest::addColumn<QStringList>("told");
    // The drug's row in the window's grid (found by 药品编码 and, where
    // given, 药品批号), as lineByKeys reads cells.
    QTest::addColumn<QStringList>("cells");
    // A value as stored: a statement over the drug (its code bound).
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("storedValue");
    // The store has not begun booking: opening stock may still be entered.
    QTest::addColumn<bool>("beforeBooking");

    // The room; the unit level by the arrow keys; Enter on 盘点 takes the
    // sheet; saved.
    QTest::newRow("stocktaking")
        << "mnuStockPD" << "cboStock" << "%room%{Enter}{Down}{Down}{Enter}{Enter}{Alt+S}" << ""
        << QStringList{"单据保存成功！！"} << QStringList{"药品编码=%drug%", "库存数量$%roomstock%"}
        << "SELECT D.StockQuan FROM PDFormDetail D WHERE D.MediID = ? ORDER BY D.PDFormNo DESC LIMIT 1" << "%roomstock%"
        << false;
    // The list's add key opens the dialog: the room, the drug from the
    // picker, its batch, price, unit by its code, expiry and quantity; Enter
    // on 添加 saves and the cursor is back in the drug code for the next
    // row. The list's refresh key shows the row.
    QTest::newRow("opening stock")
        << "mnuToolStockInit" << "cboField" << "{Alt+A}{Alt+R}"
        << "%room%{Enter}%drug%{Enter}K2602{Enter}9.5{Enter}%unit3code%{Enter}20281231{Enter}12{Enter}{Enter}"
        << QStringList{"数据保存成功! "}
        << QStringList{"库房编码=%roomitem%", "药品编码=%drug%", "药品批号=K2602", "单位=%unit3%", "有效日期=2028-12-31"}
        << "SELECT Quantity FROM StockInit WHERE MediID = ? AND BatchNo = 'K2602'" << "12" << true;
}

void TestBillKeys::stockWindowsByKeys()
{
    QFETCH(QString, item);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, dialogKeys);
    QFETCH(QStringList, told);
    QFETCH(QStringList, cells);
    QFETCH(QString, stored);
    QFETCH(QString, storedValue);
    QFETCH(bool, beforeBooking);

    Connection &c = m_store->conn();
    // What the room holds of the drug now, in its smallest unit.
    m_demo[QStringLiteral("roomstock")] =
        Money::fromStored(c.scalar(QStringLiteral("SELECT SUM(MinConvert) FROM Stock WHERE StockID = ? AND MediID = ?"),
                                   {m_demo.value(QStringLiteral("room")), m_demo.value(QStringLiteral("drug"))}))
            .toString(3);
    if (beforeBooking)
        c.exec(QStringLiteral("DELETE FROM StockBooking WHERE BillKind <> ?"), {BillKinds::OpeningStock});
    Msg::Script script;
    KeyTable::answerYes(script);
    QWidget *w = KeyTable::openByMenu(item);
    if (!w)
        return;
    QCOMPARE(QApplication::focusWidget()->objectName(), start);
    auto *g = w->findChild<FlexGrid *>();
    QVERIFY(g);

    // The dialog runs in place of its modal loop: shown, typed into, closed.
    bool dialogDone = dialogKeys.isEmpty();
    frmAddStockInit::onShown = [&](frmAddStockInit &d) {
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTRY_VERIFY(QApplication::focusWidget() && d.isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cboStockID"));
        typeKeys(nullptr, fill(dialogKeys));
        if (QTest::currentTestFailed())
            return;
        // Saved and ready for the next row of the same room.
        QTRY_VERIFY2(focusName() == QStringLiteral("QLineEdit txtMediID"),
                     qPrintable(focusName() + QStringLiteral(": ") + script.texts().join(QLatin1Char('|'))));
        QCOMPARE(d.cboStockID->currentText().trimmed(), fill(QStringLiteral("%roomitem%")));
        dialogDone = true;
        // Closed: the main window has the keys again, as after the modal loop.
        d.reject();
        frmMain::instance()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frmMain::instance()));
    };
    typeKeys(g, fill(keys));
    frmAddStockInit::onShown = nullptr;
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY2(dialogDone, "the entry dialog did not open");

    // The drug's row, once the window has it.
    const QString drug = fill(QStringLiteral("%drug%"));
    const QString batch = [&] {
        for (const QString &cell : cells)
            if (cell.startsWith(QStringLiteral("药品批号=")))
                return fill(cell.mid(5));
        return QString();
    }();
    auto rowOf = [&] {
        const int medi = column(g, QStringLiteral("药品编码"));
        const int bat = column(g, QStringLiteral("药品批号"));
        for (int r = 1; r < g->rows(); ++r)
            if (g->textMatrix(r, medi).trimmed() == drug && (batch.isEmpty() || g->textMatrix(r, bat).trimmed() == batch))
                return r;
        return -1;
    };
    QTRY_VERIFY2(rowOf() > 0, qPrintable(script.texts().join(QLatin1Char('|'))));
    QTRY_COMPARE(script.texts(), told);
    checkCells(g, rowOf(), cells, [this](const QString &t) { return fill(t); }, script.texts().join(QLatin1Char('|')));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Money::fromStored(c.scalar(stored, {drug})).toString(3), Money::parse(fill(storedValue))->toString(3));
}

// The screen is a 1024×768 one, as the smallest the store's counters use.
int main(int argc, char **argv)
{
    return CounterScreen::run<TestBillKeys>(argc, argv);
}

#include "tst_bill_keys.moc"
