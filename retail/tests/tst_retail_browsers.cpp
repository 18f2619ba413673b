// The retail bill browsers offscreen on a store database: the tree of the
// last days, a bill's lines, which nodes let print and void act, the void of
// a held bill, and the sale window's reprint, held-bill browser and drawer
// writing to the receipt port.
#include "Connections.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "Gbk.h"
#include "Globals.h"
#include "MessageService.h"
#include "RetailBrowsers.h"
#include "CounterFixture.h"
#include "RetailFixture.h"
#include "TestSupport.h"
#include "frmSaleForm.h"
#include "modCorvalis.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QStyle>
#include <QtTest>
#include <memory>

using RetailFixture::m;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The station prints receipts on the raw port `port` only (40 columns unless
// told), with the drawer, the cutter and the in-store ticket as given.
void receiptStation(const QString &port, bool drawer, bool cut, bool detail, int copies, int salePrint = 1)
{
    // Station and system settings are globals that init() resets, so this is called within a test.
    // RetailPrint is not touched here: a test that prints through a confirmed sale has to set it
    // as well.
    gStation.SalePrint = short(salePrint);
    gStation.LPT = QStringLiteral("TRUE");
    gStation.USB = QStringLiteral("FALSE");
    // The port name is simply opened for writing, so the tests pass a file in their temporary
    // directory and read back what a printer would have received.
    gStation.DKNAME = port;
    gStation.QXGL = drawer ? QStringLiteral("1") : QStringLiteral("0");
    gStation.CUTPAPER = cut ? 1 : 0;
    gStation.Print57MMDetail = detail ? 1 : 0;
    // The number of copies belongs to the system settings, not to the station like the rest.
    gSysPara.SalePrintCopy = short(copies);
}

using Kind = RetailBrowser::Kind;

// A sale bill of `daysAgo` days back with one line of 3 盒 of 1001 at 12.00
// less 10 %; checked unless `held`.
void addSale(const QString &no, int daysAgo, bool held, const QString &stock = QStringLiteral("01"))
{
    Connection &c = conn();
    // Counted back from the present moment, so a bill of 0 days is today's whatever digits its
    // number contains.
    const QDateTime when = QDateTime::currentDateTime().addDays(-daysAgo);
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, PayMoney, UserID, SalerID, StockID, SaleTime, "
                          "CheckerID) VALUES (?, ?, ?, '0001', '0002', ?, ?, ?)"),
           {no, m("32.4").toStored(), m("40").toStored(), stock, when, held ? QStringLiteral("") : QStringLiteral("0001")});
    // The line carries price and rate apart: 12 less 10 % is a net 10.80, and 3 of them make the
    // 32.40 in the header. The browsers have to work out the net price themselves.
    c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, "
                          "DiscountRate, Amount, StockID, SalerID, UserID) "
                          "VALUES (?, '1001', 'B1', 'HE', ?, ?, ?, ?, ?, '0002', '0001')"),
           {no, m("12").toStored(), m("3").toStored(), m("90").toStored(), m("32.4").toStored(), stock});
}

// A return of `daysAgo` days back: 1 盒 of 1001 at 10.80.
void addReturn(const QString &no, int daysAgo)
{
    // Unlike a sale, the return is given no salesperson. Its price is already the net 10.80, and
    // with a quantity of 1 the amount is the same.
    Connection &c = conn();
    c.exec(QStringLiteral("INSERT INTO SaleTHForm (SaleTHFormNo, THMoney, UserID, StockID, THTime, CheckerID) "
                          "VALUES (?, ?, '0001', '01', ?, '0001')"),
           {no, m("10.8").toStored(), QDateTime::currentDateTime().addDays(-daysAgo)});
    c.exec(QStringLiteral("INSERT INTO SaleTHFormDetail (SaleTHFormNo, MediID, BatchNo, UnitID, THPrice, Quantity, "
                          "Amount, THStockID) VALUES (?, '1001', 'B1', 'HE', ?, ?, ?, '01')"),
           {no, m("10.8").toStored(), m("1").toStored(), m("10.8").toStored()});
}

// Counts by SaleFormNo, so it suits the sale tables; a return has its own number in SaleTHFormNo.
// The table name is joined into the text because it cannot be bound.
int rowsOf(const QString &table, const QString &no)
{
    return conn().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE SaleFormNo = ?"), {no})
        .toInt();
}

// The browser reads its bills while it is constructed: tree() looks at the nodes straight after
// this call. Rows must therefore be stored before, and a later change does not show in an open
// window.
std::unique_ptr<RetailBrowser> open(Kind kind)
{
    switch (kind) {
    case Kind::Sale: return std::make_unique<frmretailbrow>();
    case Kind::Held: return std::make_unique<FrmBrowSaleGd>();
    case Kind::Return: return std::make_unique<FrmSaleTHBrow>();
    }
    return nullptr;
}

// The tree as "key|text" lines, depth first.
QStringList treeOf(const RetailBrowser &b)
{
    // The iterator visits a parent before its children, so the list shows nesting order as well as
    // text. A tree without a root gives an empty list.
    QStringList out;
    for (QTreeWidgetItemIterator it(b.tvw); *it; ++it)
        out << RetailBrowser::nodeKey(*it) + QLatin1Char('|') + (*it)->text(0);
    return out;
}

// r must be an existing row, since topLevelItem() gives null for any other and the result is used
// unchecked; the caller compares the row count first. One cell is taken for each column, so an
// expected row must list all columns of that browser.
QStringList rowOf(const QTreeWidget *list, int r)
{
    QStringList cells;
    const QTreeWidgetItem *item = list->topLevelItem(r);
    for (int c = 0; c < list->columnCount(); ++c)
        cells << item->text(c);
    return cells;
}

// A file that does not exist reads as empty, which lets a test check "nothing printed" without
// caring whether the port was ever opened. Each call reads from the start, so it returns all
// output since the test began, not just the newest ticket.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tickets reach the port in GBK.
bool holds(const QByteArray &bytes, const QString &text)
{
    return bytes.contains(Gbk::encode(text));
}

// Looked for in the port output as one run of bytes, and its length of 5 serves to compute where
// the cut has to follow.
const QByteArray Drawer = QByteArray::fromHex("1b70002222");
// Built from hex because the sequence ends in a zero byte, which a plain C string would lose.
const QByteArray Cut = QByteArray::fromHex("1d5600");

// A finished line of 1001 at 15.00 in "01", as line entry leaves it.
void putLine(frmSaleForm &w, const char *qty)
{
    FlexGrid *g = w.grdData;
    // Row 0 holds the headings, so the line goes into row 1, and three rows leave one more below
    // it.
    if (g->rows() <= 2)
        g->setRows(3);
    const int row = 1;
    g->setTextMatrix(row, frmSaleForm::ColMedi, QStringLiteral("1001"));
    g->setTextMatrix(row, frmSaleForm::ColName, QStringLiteral("药品1001"));
    g->setTextMatrix(row, frmSaleForm::ColBatch, QStringLiteral("B1"));
    g->setTextMatrix(row, frmSaleForm::ColUnit, QStringLiteral("HE-盒"));
    g->setTextMatrix(row, frmSaleForm::ColPrice, QStringLiteral("15.000"));
    g->setTextMatrix(row, frmSaleForm::ColQty, QString::fromLatin1(qty));
    g->setTextMatrix(row, frmSaleForm::ColGift, QStringLiteral("0.000"));
    g->setTextMatrix(row, frmSaleForm::ColDiscount, QStringLiteral("100"));
    g->setTextMatrix(row, frmSaleForm::ColBatchSale, QStringLiteral("1"));
    g->setTextMatrix(row, frmSaleForm::ColCost, QStringLiteral("10"));
    g->setTextMatrix(row, frmSaleForm::ColBind, QStringLiteral("0"));
    g->setTextMatrix(row, frmSaleForm::ColStock, QStringLiteral("01-一号柜"));
    g->setTextMatrix(row, frmSaleForm::ColSaler, QStringLiteral("0002-张三"));
    g->setTextMatrix(row, frmSaleForm::ColFlag, QStringLiteral("积"));
    // Must stay in step with the price set above: 15 x 3.000 gives "45.00". The parsed values are
    // used without a test, so qty has to be a valid number.
    g->setTextMatrix(row, frmSaleForm::ColAmount, (*Money::parse(QStringLiteral("15")) *
                                                    *Money::parse(QString::fromLatin1(qty))).toString(2));
    SetRowNo(g, true);
    // The total is summed from the grid, so this comes after the amount is filled in.
    w.SumMoney();
    // 8 is the state of a bill not yet stored: the window is still in it after a refused confirm,
    // and goes to 4 once the sale is saved.
    w.SetState(8);
}
}

// init() and cleanup() run around every data row and reset the store, the port directory, the
// global settings and the static onShown hook, so that the rows do not depend on their order.
class TstRetailBrowsers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tree_data();
    void tree();
    void nodes_data();
    void nodes();
    void enterTakesTheBill_data();
    void enterTakesTheBill();
    void voidHeldBill_data();
    void voidHeldBill();
    void reprintWritesTheTicketsAgain();
    void counterWalk();
    void confirmPrintsAsSet_data();
    void confirmPrintsAsSet();

private:
    std::unique_ptr<TestStore> m_store;
    // The directory is deleted with its files when reset, so the port file of one row cannot add
    // bytes to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstRetailBrowsers::init()
{
    // Settings are cleared before the seeding and signing in, and the values the tests need are
    // set after these, so nothing set below is overwritten by them.
    gSysPara = SysParaInfo();
    gStation = StationInfo();
    m_store = std::make_unique<TestStore>();
    RetailFixture::seed(conn());
    RetailFixture::signIn();
    // The root text of a tree is built from this name and BrowDays, as in "康宁药店2 日内零售单 "; changing
    // either here changes the lists expected in tree_data().
    gSysPara.ShopName = QStringLiteral("康宁药店");
    gStation.BrowDays = 2;
    gStation.RetailStock = QStringLiteral("01-一号柜");
    m_dir = std::make_unique<QTemporaryDir>();
    RetailBrowser::onShown = nullptr;
}

// Runs after a failed row too. The hook is cleared first, since its callbacks capture local
// variables of the test by reference and must not be called once that test has returned.
void TstRetailBrowsers::cleanup()
{
    RetailBrowser::onShown = nullptr;
    m_store.reset();
    m_dir.reset();
    gCurUser = LoginUser();
    gStation = StationInfo();
    gSysPara = SysParaInfo();
}

void TstRetailBrowsers::tree_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("withBills");
    QTest::addColumn<QStringList>("expected");
    // The expected dates are worked out from today, while the digits inside the bill numbers are
    // fixed. The two need not agree: the number with 20261213 in it is simply yesterday's sale.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString held = QStringLiteral("SF10002026121400002");
    const QString checked = QStringLiteral("SF10002026121300001");
    const QString checked2 = QStringLiteral("SF10002026121400005");
    // A node key is a letter and the bill number: A for the bill, B for its date, C for its
    // counter, and a bare R for the root. A repeated %1 is filled in everywhere with the same
    // number. The blank at the end of the root text belongs to it.
    QTest::newRow("checked sales, newest first")
        << int(Kind::Sale) << true
        << QStringList{QStringLiteral("R|康宁药店2 日内零售单 "),
                       QStringLiteral("A%1|单号:%1").arg(checked2),
                       QStringLiteral("B%1|零售日期:%2").arg(checked2, today),
                       QStringLiteral("C%1|货位:02售货员:0002").arg(checked2),
                       QStringLiteral("A%1|单号:%1").arg(checked),
                       QStringLiteral("B%1|零售日期:%2").arg(checked, yesterday),
                       QStringLiteral("C%1|货位:01售货员:0002").arg(checked)};
    QTest::newRow("held only")
        << int(Kind::Held) << true
        << QStringList{QStringLiteral("R|康宁药店2 日内挂起的零售单 "),
                       QStringLiteral("A%1|单号:%1").arg(held),
                       QStringLiteral("B%1|零售日期:%2").arg(held, today),
                       QStringLiteral("C%1|货位:02售货员:0002").arg(held)};
    const QString ret = QStringLiteral("ST10002026121400001");
    // A return has a date node but no counter node, so it gives two lines per bill after the root,
    // where a sale gives three.
    QTest::newRow("returns")
        << int(Kind::Return) << true
        << QStringList{QStringLiteral("R|康宁药店2 日内零售退货单 "),
                       QStringLiteral("A%1|单号:%1").arg(ret),
                       QStringLiteral("B%1|零售退货日期:%2").arg(ret, today)};
    QTest::newRow("no bill: no root") << int(Kind::Sale) << false << QStringList{};
    QTest::newRow("no held bill: no root") << int(Kind::Held) << false << QStringList{};
}

// Only the last BrowDays days; a bill node with its date and counter nodes.
void TstRetailBrowsers::tree()
{
    QFETCH(int, kind);
    QFETCH(bool, withBills);
    QFETCH(QStringList, expected);
    if (withBills) {
        addSale(QStringLiteral("SF10002026121300001"), 1, false);
        addSale(QStringLiteral("SF10002026121400002"), 0, true, QStringLiteral("02"));
        addSale(QStringLiteral("SF10002026121400005"), 0, false, QStringLiteral("02"));
        // Five days back is outside BrowDays = 2. This held bill, the checked one after it and the
        // older return must be missing from their own browsers.
        addSale(QStringLiteral("SF10002026120900003"), 5, true);
        addSale(QStringLiteral("SF10002026120900004"), 5, false);
        addReturn(QStringLiteral("ST10002026121400001"), 0);
        addReturn(QStringLiteral("ST10002026120900002"), 5);
    }
    // Stands in for the message boxes from here on; it is made before the window, so that a
    // message shown during opening would be recorded too.
    Msg::Script script;
    auto b = open(Kind(kind));
    QCOMPARE(treeOf(*b), expected);
    QVERIFY(script.shown().isEmpty());
    // No bill is chosen on opening, so there are no lines and, as checked below, nothing to press
    // but cancel.
    QVERIFY(b->lvw->topLevelItemCount() == 0);
    // Only the return browser keeps its splitter still.
    QCOMPARE(b->splitter->handle(1)->isEnabled(), Kind(kind) != Kind::Return);
    for (QPushButton *p : b->findChildren<QPushButton *>())
        QCOMPARE(p->isEnabled(), p->objectName() == QLatin1String("cmdcancel"));
}

void TstRetailBrowsers::nodes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("buttonsOn");
    QTest::addColumn<bool>("lines");
    // The same nodes are tried on all three browsers. Buttons belong to the bill node alone, lines
    // to each node below the root, so a date node gives false and true.
    for (int kind : {int(Kind::Sale), int(Kind::Held), int(Kind::Return)}) {
        const char *k = kind == int(Kind::Sale) ? "sales" : kind == int(Kind::Held) ? "held" : "returns";
        QTest::addRow("%s: root", k) << kind << "R" << false << false;
        QTest::addRow("%s: bill", k) << kind << "A" << true << true;
        QTest::addRow("%s: date", k) << kind << "B" << false << true;
        // The tree of returns has no such node to select.
        if (kind != int(Kind::Return))
            QTest::addRow("%s: counter", k) << kind << "C" << false << true;
    }
}

// A bill's lines at the net price under any of its nodes; print, OK and void
// only on the bill node itself.
void TstRetailBrowsers::nodes()
{
    QFETCH(int, kind);
    QFETCH(QString, node);
    QFETCH(bool, buttonsOn);
    QFETCH(bool, lines);
    const bool ret = Kind(kind) == Kind::Return;
    const QString no = ret ? QStringLiteral("ST10002026121400001") : QStringLiteral("SF10002026121400002");
    if (ret)
        addReturn(no, 0);
    else
        addSale(no, 0, Kind(kind) == Kind::Held);
    auto b = open(Kind(kind));
    // Another node first: the root must clear what a bill showed.
    QVERIFY(b->selectNode(QStringLiteral("A") + no));
    QVERIFY(b->selectNode(node == QLatin1String("R") ? node : node + no));
    // The root counts as a shown "bill" with the name R; date and counter nodes report the number
    // of the bill they hang under.
    QCOMPARE(b->shownBill(), lines ? no : QStringLiteral("R"));
    if (lines) {
        QCOMPARE(b->lvw->topLevelItemCount(), 1);
        // Quantity comes before price here: 3.000 at 10.800, which is 12 less 10 %, makes 32.400,
        // then the batch.
        QStringList row{QStringLiteral("1001"), QStringLiteral("药品1001"), QStringLiteral("HE-盒"),
                        QStringLiteral("0.25g"), QStringLiteral("3.000"), QStringLiteral("10.800"),
                        QStringLiteral("32.400"), QStringLiteral("B1")};
        // The held browser has one column more, the salesperson of the line.
        if (Kind(kind) == Kind::Held)
            row << QStringLiteral("0002-张三");
        // The return browser has a different layout: price before quantity, and no batch column,
        // so the whole expected row is replaced.
        if (ret)
            row = QStringList{QStringLiteral("1001"), QStringLiteral("药品1001"), QStringLiteral("HE-盒"),
                              QStringLiteral("0.25g"), QStringLiteral("10.800"), QStringLiteral("1.000"),
                              QStringLiteral("10.800")};
        QCOMPARE(rowOf(b->lvw, 0), row);
    } else {
        QCOMPARE(b->lvw->topLevelItemCount(), 0);
    }
    if (node == QLatin1String("A"))
        QCOMPARE(b->GetFormNo(), no);
    // The button's object name is spelled differently in the return browser, and findChild()
    // distinguishes upper and lower case; with the wrong spelling it returns null.
    auto *print = b->findChild<QPushButton *>(ret ? QStringLiteral("cmdPrint") : QStringLiteral("cmdprint"));
    auto *ok = b->findChild<QPushButton *>(QStringLiteral("cmdOk"));
    QCOMPARE(print->isEnabled(), buttonsOn);
    // 复核 of the held browser has no action and never enables.
    QCOMPARE(ok->isEnabled(), buttonsOn && Kind(kind) != Kind::Held);

    // A disabled print hands nothing back and the window stays open.
    QString handed = QStringLiteral("-");
    // The "-" set above cannot be a bill number, so the test can tell "not called" from a call
    // with an empty text.
    b->handBack = [&](const QString &n) { handed = n; };
    b->show();
    // click() on a disabled button does nothing, so this checks that the button is really out of
    // action and not just grey. The held browser is left out of the printing branch because its
    // button voids the bill after a question; voidHeldBill() covers that.
    if (!buttonsOn) {
        print->click();
        QCOMPARE(handed, QStringLiteral("-"));
        QVERIFY(b->isVisible());
    } else if (Kind(kind) != Kind::Held) {
        print->click();
        QCOMPARE(handed, no);
        QVERIFY(!b->isVisible());
    }
}

void TstRetailBrowsers::voidHeldBill_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("checkedMeanwhile");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QStringList>("texts");
    const QString ask = QStringLiteral("确定是否作废此零售零售单据？");
    // A successful void shows two messages, the question and the success; a void that was declined
    // or came too late shows the question alone.
    QTest::newRow("held: voided") << int(Msg::AnsYes) << false << true
                                  << QStringList{ask, QStringLiteral("单据作废成功！")};
    QTest::newRow("no: kept") << int(Msg::AnsNo) << false << false << QStringList{ask};
    QTest::newRow("checked since the window opened: kept, nothing shown")
        << int(Msg::AnsYes) << true << false << QStringList{ask};
}

void TstRetailBrowsers::voidHeldBill()
{
    QFETCH(int, answer);
    QFETCH(bool, checkedMeanwhile);
    QFETCH(bool, deleted);
    QFETCH(QStringList, texts);
    const QString no = QStringLiteral("SF10002026121400002");
    // A second held bill of the same day, which must keep its header and line in all three cases.
    const QString other = QStringLiteral("SF10002026121400003");
    addSale(no, 0, true);
    addSale(other, 0, true);
    FrmBrowSaleGd b;
    QString handed;
    b.handBack = [&](const QString &n) { handed = n; };
    QVERIFY(b.selectNode(QStringLiteral("A") + no));
    // The checker is set after the window has listed the bill, as if another station had been
    // quicker. The browser still shows it as held, so the refusal has to come from the database at
    // the moment of the void.
    if (checkedMeanwhile)
        conn().exec(QStringLiteral("UPDATE SaleForm SET CheckerID = '0001' WHERE SaleFormNo = ?"), {no});
    Msg::Script script;
    // The answer is laid ready before the click, because the question is asked and answered while
    // click() is running.
    script.answer(answer);
    b.cmdprint->click();
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts(), texts);
    QCOMPARE(script.shown().first().title, QStringLiteral("提示"));
    QCOMPARE(script.shown().first().buttons, int(Msg::YesNo));
    // The number is handed back whenever the question is answered with yes, even if the bill
    // turned out to be checked and was kept. A caller cannot take it as proof that the bill is
    // gone.
    QCOMPARE(handed, answer == Msg::AnsYes ? no : QString());
    QCOMPARE(rowsOf(QStringLiteral("SaleForm"), no), deleted ? 0 : 1);
    QCOMPARE(rowsOf(QStringLiteral("SaleFormDetail"), no), deleted ? 0 : 1);
    QCOMPARE(rowsOf(QStringLiteral("SaleForm"), other), 1);
    QCOMPARE(rowsOf(QStringLiteral("SaleFormDetail"), other), 1);
    // Also after a refused void no transaction may stay open on the shared connection.
    QVERIFY(!conn().inTransaction());
    // The voided bill stays listed until the window is opened again.
    QCOMPARE(RetailBrowser::nodeKey(b.tvw->currentItem()), QStringLiteral("A") + no);
}

// 单据浏览 on the sale window: the chosen bill is printed again on the receipt
// port as often as SalePrintCopy says; cancelling prints nothing.
void TstRetailBrowsers::reprintWritesTheTicketsAgain()
{
    const QString port = m_dir->filePath(QStringLiteral("port.bin"));
    // No drawer, no cut and no in-store ticket, so the port receives nothing but the two copies of
    // the receipt.
    receiptStation(port, false, false, false, 2);
    const QString no = QStringLiteral("SF10002026121400001");
    addSale(no, 0, false);
    Msg::Script script;
    frmSaleForm w;
    QVERIFY(w.cmdBrow->isEnabled());
    QVERIFY(w.CmdBrowGd->isEnabled());

    // The browser is opened from within click(), where the test has no hold on it. The hook is
    // therefore set beforehand and acts on the window as soon as it is shown.
    RetailBrowser::onShown = [](RetailBrowser &b) { b.reject(); };
    w.cmdBrow->click();
    QVERIFY(w.PrintFormNo.isEmpty());
    QVERIFY(readAll(port).isEmpty());

    bool okHidden = false;
    // The cast is right because cmdBrow opens the sale browser. A failed QVERIFY in here leaves
    // just the callback, not the test, so the outcome is checked again after click().
    RetailBrowser::onShown = [&](RetailBrowser &b) {
        auto &s = static_cast<frmretailbrow &>(b);
        okHidden = s.cmdOk->isHidden();
        QVERIFY(b.selectNode(QStringLiteral("A") + no));
        s.cmdprint->click();
    };
    w.cmdBrow->click();
    // Opened from the sale window, the browser has nothing to take the bill over with OK, so that
    // button must be hidden; printing is the way to hand a number back.
    QVERIFY(okHidden);
    QCOMPARE(w.PrintFormNo, no);
    const QByteArray bytes = readAll(port);
    // The title and the number each stand once on a receipt, so with SalePrintCopy = 2 both are
    // counted twice.
    QCOMPARE(bytes.count(Gbk::encode(QStringLiteral("销  售  凭  据"))), 2);
    QCOMPARE(bytes.count(no.toLatin1()), 2);
    QVERIFY(!readAll(port).contains(Drawer));
    QVERIFY(script.violations().isEmpty());
}

// At the counter with the receipt printer: a confirmed sale prints the
// receipt, opens the drawer and cuts, then the in-store ticket; a held bill
// is voided from the held-bill browser; 打开钱箱 only opens the drawer.
void TstRetailBrowsers::counterWalk()
{
    const QString port = m_dir->filePath(QStringLiteral("port.bin"));
    receiptStation(port, true, true, true, 1);
    // Without this a confirmed sale is stored but prints nothing, as the row "printing off" of
    // confirmPrintsAsSet() shows.
    gStation.RetailPrint = true;
    gStation.SaleMediDz = 1;

    Msg::Script script;
    frmSaleForm w;

    // Confirm 45.00 paid with 50.
    putLine(w, "3.000");
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("45.00"));
    w.txtPayMoney->setText(QStringLiteral("50"));
    w.cmdCheck->click();
    // The printing adds no message of its own: the success is told once and nothing follows.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QCOMPARE(w.state(), 4);
    const QByteArray bytes = readAll(port);
    // The first drawer sequence divides the output. It must lie behind the receipt, so its
    // position is above 0, and the cut has to follow it directly, with no byte between.
    const int drawer = bytes.indexOf(Drawer);
    const int cut = bytes.indexOf(Cut);
    QVERIFY(drawer > 0);
    QCOMPARE(cut, drawer + Drawer.size());
    const QByteArray receipt = bytes.left(drawer);
    // The change is worked out from the payment: 50 - 45.00 = 5.00. Texts are compared in the
    // encoding of the port, through holds().
    for (const QString &s : {gSysPara.ShopName, QStringLiteral("销  售  凭  据"), QStringLiteral("销售时间："),
                             QStringLiteral("现金合计：45.00"), QStringLiteral("实收金额：50.00"),
                             QStringLiteral("找零金额：5.00")})
        QVERIFY2(holds(receipt, s), qPrintable(s));
    // What follows the first cut is the in-store ticket. It ends with a cut of its own but must
    // not open the drawer a second time.
    const QByteArray rest = bytes.mid(cut + Cut.size());
    QVERIFY(rest.endsWith(Cut));
    QVERIFY(!rest.contains(Drawer));
    QVERIFY(holds(rest, QStringLiteral("店  内  凭  据")));
    QVERIFY(holds(rest, QStringLiteral("现金金额：45.00")));

    // 单据浏览, the bill chosen, 打印: the same tickets again.
    const QString sold = w.txtFormNo->text().trimmed();
    RetailBrowser::onShown = [&](RetailBrowser &b) {
        QVERIFY(b.selectNode(QStringLiteral("A") + sold));
        static_cast<frmretailbrow &>(b).cmdprint->click();
    };
    w.cmdBrow->click();
    QCOMPARE(w.PrintFormNo, sold);
    // Output is added to the port file, so after the reprint it must hold the first run twice,
    // byte for byte and drawer included. A receipt that showed the time of printing instead of the
    // time of sale could break this.
    QCOMPARE(readAll(port), bytes + bytes);
    // The script was not cleared, so the single message is still that of the confirm: reprinting
    // says nothing.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});

    // Hold a bill, then void it from the held-bill browser.
    w.cmdNew->click();
    putLine(w, "1.000");
    script.clear();
    // Answers are used in the order of the questions: yes to saving the bill, no to checking it.
    // That is what leaves it held.
    script.answer(Msg::AnsYes).answer(Msg::AnsNo);
    w.cmdNew->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("新建前是否保存单据？"), QStringLiteral("单据保存成功，是否复核！！"),
                                          QStringLiteral("单据保存成功！！")}));
    // The number was given while saving, so it is read back from the database; the first sale is
    // checked, which leaves this bill as the one without a checker.
    const QString held =
        conn().scalar(QStringLiteral("SELECT SaleFormNo FROM SaleForm WHERE CheckerID = ''")).toString().trimmed();
    QVERIFY(!held.isEmpty());
    script.clear();
    script.answer(Msg::AnsYes);
    RetailBrowser::onShown = [&](RetailBrowser &b) {
        QCOMPARE(b.windowTitle(), QStringLiteral("浏览未复核的零售单"));
        QVERIFY(b.selectNode(QStringLiteral("A") + held));
        // In this browser cmdprint voids the bill. Unlike printing in the sale browser it does not
        // close the window, so the callback closes it with reject().
        static_cast<FrmBrowSaleGd &>(b).cmdprint->click();
        b.reject();
    };
    w.CmdBrowGd->click();
    QCOMPARE(script.texts(),
             (QStringList{QStringLiteral("确定是否作废此零售零售单据？"), QStringLiteral("单据作废成功！")}));
    QCOMPARE(w.PrintFormNo, held);
    QCOMPARE(rowsOf(QStringLiteral("SaleForm"), held), 0);
    QCOMPARE(rowsOf(QStringLiteral("SaleFormDetail"), held), 0);

    // The drawer button: the drawer bytes and nothing else.
    const qint64 before = readAll(port).size();
    w.CmdOpenQx->click();
    QCOMPARE(readAll(port).mid(before), Drawer);
    // With the drawer switched off the button must write nothing: the size still exceeds the
    // earlier one by the one sequence from the first click.
    gStation.QXGL = QStringLiteral("0");
    w.CmdOpenQx->click();
    QCOMPARE(readAll(port).size(), before + Drawer.size());
    QVERIFY(script.violations().isEmpty());
}

void TstRetailBrowsers::confirmPrintsAsSet_data()
{
    QTest::addColumn<bool>("retailPrint");
    QTest::addColumn<int>("salePrint");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("member");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<bool>("portOk");
    // The number of receipts expected on the port; -1 stands for a sale that is refused and not
    // stored.
    QTest::addColumn<int>("receipts");
    QTest::newRow("80 mm, two copies") << true << 1 << 2 << false << "3.000" << true << 2;
    QTest::newRow("57 mm, two copies") << true << 2 << 2 << false << "3.000" << true << 2;
    QTest::newRow("57 mm, one copy, member unreachable") << true << 2 << 1 << true << "3.000" << true << 1;
    QTest::newRow("80 mm, two copies, member unreachable") << true << 1 << 2 << true << "3.000" << true << 2;
    // Zero copies is a valid setting: the sale is stored and told as usual, without a receipt,
    // drawer sequence or in-store ticket.
    QTest::newRow("no copies") << true << 1 << 0 << false << "3.000" << true << 0;
    QTest::newRow("printing off") << false << 1 << 2 << true << "3.000" << true << 0;
    // Form 1 and form 2 print a receipt, in the rows above; form 3 has none, so nothing reaches
    // the port although printing is on.
    QTest::newRow("form of no receipt") << true << 3 << 1 << false << "3.000" << true << 0;
    QTest::newRow("port cannot be opened") << true << 1 << 2 << false << "3.000" << false << 0;
    QTest::newRow("stock short: not stored, not printed") << true << 1 << 1 << false << "30.000" << true << -1;
}

// The confirm's receipts: as many as the copies say, each followed by the
// drawer, the cut and the in-store ticket; the sale stands and is told once,
// and no message waits inside the sale's transaction.
void TstRetailBrowsers::confirmPrintsAsSet()
{
    QFETCH(bool, retailPrint);
    QFETCH(int, salePrint);
    QFETCH(int, copies);
    QFETCH(bool, member);
    QFETCH(QString, qty);
    QFETCH(bool, portOk);
    QFETCH(int, receipts);
    // The directory "no" is not created, so opening a file in it for writing fails; readAll() then
    // yields nothing, which fits the 0 receipts of that row.
    const QString port = m_dir->filePath(portOk ? QStringLiteral("port.bin") : QStringLiteral("no/port.bin"));
    gStation.RetailPrint = retailPrint;
    receiptStation(port, true, true, true, copies, salePrint);
    // The branch record set next is updated if it exists; exec() returning 0 rows means it does
    // not, and then it is inserted.
    gStation.SaleMediDz = 1;
    // A member kept in another database that cannot be reached.
    if (conn().exec(QStringLiteral("UPDATE FdInfo SET FdType = 0, localflag = 1 WHERE FdID = '1000'")) == 0)
        conn().exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', '总店', 0, 1)"));
    // Closed so that no member connection left over from earlier can answer for the unreachable
    // one.
    gHyConn().close();

    Msg::Script script;
    frmSaleForm w;
    putLine(w, qty.toLatin1().constData());
    if (member)
        w.TxtHyCode->setText(QStringLiteral("H001-李四"));
    w.txtPayMoney->setText(QStringLiteral("50"));
    w.cmdCheck->click();

    QVERIFY(script.violations().isEmpty());
    // A refused sale leaves no trace: no success message, the window still in state 8 with its
    // line, no bill in the database and no byte on the port.
    if (receipts < 0) {
        QVERIFY(!script.texts().contains(QStringLiteral("单据保存成功！！")));
        QCOMPARE(w.state(), 8);
        QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm")).toInt(), 0);
        QVERIFY(readAll(port).isEmpty());
        return;
    }
    const QString unreachable = QStringLiteral("远程连接服务器时失败，不能使用会员！");
    // The messages are put together in the order they must appear. With a member the failure is
    // told once when confirming and, after the success, once more for each receipt printed. Two
    // copies give four messages in all; with printing off there are just two.
    QStringList texts;
    if (member)
        texts << unreachable;
    texts << QStringLiteral("单据保存成功！！");
    for (int i = 0; i < receipts && member; ++i)
        texts << unreachable;
    // A port that cannot be opened is told once for the whole run (both
    // copies with their drawers and cuts), and the sale stands.
    if (!portOk) {
        // The count is compared first, so that last() is surely the additional message. Its ending
        // gives the cause of the failure and is not fixed, so the beginning alone is tested and
        // the text then taken over for the full comparison.
        QCOMPARE(script.texts().size(), texts.size() + 1);
        QVERIFY(script.texts().last().startsWith(QStringLiteral("小票打印失败：")));
        texts << script.texts().last();
    }
    QCOMPARE(script.texts(), texts);
    // Holds for the port that cannot be opened too: a failed print must not undo a stored sale.
    QCOMPARE(w.state(), 4);
    QCOMPARE(rowsOf(QStringLiteral("SaleForm"), w.txtFormNo->text().trimmed()), 1);

    const QByteArray bytes = readAll(port);
    const QByteArray title = Gbk::encode(QStringLiteral("销  售  凭  据"));
    // With 0 receipts these counts are the whole check, since the loop below does not run.
    QCOMPARE(bytes.count(title), receipts);
    QCOMPARE(bytes.count(Drawer), receipts);
    QCOMPARE(bytes.count(Gbk::encode(QStringLiteral("店  内  凭  据"))), receipts);
    // Each copy: receipt, drawer and cut, then the in-store ticket and its cut.
    qsizetype from = 0;
    for (int i = 0; i < receipts; ++i) {
        // The search goes on from the drawer of the copy before, which lies behind that copy's
        // title, so each pass finds the next receipt.
        const qsizetype at = bytes.indexOf(title, from);
        const qsizetype drawer = bytes.indexOf(Drawer, at);
        QVERIFY(at >= from && drawer > at);
        QCOMPARE(bytes.indexOf(Cut, at), drawer + Drawer.size());
        // For the last copy there is no further title and next is -1. For an earlier one the
        // in-store ticket has to come before it, which proves that the tickets alternate and are
        // not gathered at the end.
        const qsizetype next = bytes.indexOf(title, drawer);
        QVERIFY(next < 0 || bytes.indexOf(Gbk::encode(QStringLiteral("店  内  凭  据")), drawer) < next);
        from = drawer;
    }
}

void TstRetailBrowsers::enterTakesTheBill_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("sale") << int(Kind::Sale);
    QTest::newRow("return") << int(Kind::Return);
    QTest::newRow("held: Enter voids nothing") << int(Kind::Held);
}

// By keys alone: Down points at a bill (its number whole in the tree), Enter
// takes it as 确定 does; the held bills' browser takes none by Enter.
void TstRetailBrowsers::enterTakesTheBill()
{
    QFETCH(int, kind);
    const bool ret = Kind(kind) == Kind::Return;
    const QString no = ret ? QStringLiteral("ST10002026121400001") : QStringLiteral("SF10002026121400002");
    if (ret)
        addReturn(no, 0);
    else
        addSale(no, 0, Kind(kind) == Kind::Held);
    auto b = open(Kind(kind));
    QString taken;
    // The two browsers take a bill through callbacks of different names in different classes, so
    // the cast finds out which one is open. The held browser matches neither, and taken stays
    // empty.
    if (auto *s = dynamic_cast<frmretailbrow *>(b.get()))
        s->chooseSale = [&taken](const QString &n) { taken = n; };
    if (auto *r = dynamic_cast<FrmSaleTHBrow *>(b.get()))
        r->chooseReturn = [&taken](const QString &n) { taken = n; };
    b->show();
    b->activateWindow();
    // Key events need the focus, and a window gets it once it is active, so the test waits for
    // that before pressing anything.
    QVERIFY(QTest::qWaitForWindowActive(b.get()));
    b->tvw->setFocus();
    QTest::keyClick(b->tvw, Qt::Key_Down);
    // The selection alone must load the bill; nothing has been clicked or confirmed yet.
    QCOMPARE(b->shownBill(), no);
    QTreeWidgetItem *node = b->tvw->currentItem();
    // shownBill() gives the same number for the date and counter nodes, so the text is checked as
    // well: of the three, the bill node is the one with the number in it.
    QVERIFY(node && node->text(0).contains(no));
    const int icon = node->icon(0).isNull() ? 0 : b->tvw->style()->pixelMetric(QStyle::PM_SmallIconSize);
    // The width needed is the indentation of the node, its icon if it has one, and the text. It
    // has to fit into the visible part of the tree, or the end of the number would be cut off or
    // need scrolling.
    const int needed =
        b->tvw->visualItemRect(node).left() + icon + b->tvw->fontMetrics().horizontalAdvance(node->text(0));
    QVERIFY2(needed <= b->tvw->viewport()->width(), qPrintable(node->text(0)));
    QTest::keyClick(b->tvw, Qt::Key_Return);
    // Enter must not act as the void button: the window stays open, and as no script is set up
    // here, no question may appear either.
    if (Kind(kind) == Kind::Held) {
        QVERIFY(b->isVisible());
        return;
    }
    QCOMPARE(taken, no);
    // Taking a bill closes the browser, just as the print button does in nodes().
    QVERIFY(!b->isVisible());
}

QTEST_MAIN(TstRetailBrowsers)
#include "tst_retail_browsers.moc"
