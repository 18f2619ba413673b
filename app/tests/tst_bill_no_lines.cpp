// No road stores a bill without a line. Every bill window the menus open is
// filled as a clerk fills it, then left with no line to write: lines loaded
// from a source bill with nothing given back on any, or the one line typed
// and deleted again. Each road that saves is then taken (the Save and Check
// buttons, the "save first?" questions of a new bill, the list and the exit,
// and the switch of a partner, room or type) with every question answered
// yes: the window's no-data message is shown, nothing is stored (no header,
// no number drawn) and the window keeps the bill as it was, ready for the
// next road. A bill with a line still saves through these roads.
#include "BillWindow.h"
#include "CounterScreen.h"
#include "DataEnv.h"
#include "DemoStore.h"
#include "FlexGrid.h"
#include "FormNoServer.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"
#include "RetailSale.h"
#include "RowSet.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmBrow.h"
#include "frmMain.h"
#include "frmSelHelpWord.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "KeyTable.h"

using KeyTable::settle;
using KeyTable::typeKeys;

namespace {
const QString SaveFirstOnSwitch = QStringLiteral("数据已经改变,重新选择前是否保存单据？");
const QString SaveFirstOnNew = QStringLiteral("新建前是否保存单据？");
const QString SaveFirstOnBrowse = QStringLiteral("浏览前是否保存单据？");
const QString SaveFirstOnExit = QStringLiteral("数据已经改变,退出前是否保存单据？");

// What the window shows of its bill: the state, the changed flag, the mode,
// the number box and every cell of the grid.
struct BillView {
    int state = 0;
    bool changed = false;
    QString mode;
    QString formNo;
    QStringList cells;
    bool operator==(const BillView &o) const
    {
        return state == o.state && changed == o.changed && mode == o.mode && formNo == o.formNo && cells == o.cells;
    }
    QString text() const
    {
        return QStringLiteral("state %1%2 %3 [%4] %5")
            .arg(state)
            .arg(changed ? QStringLiteral(" changed") : QString(), mode, formNo, cells.join(QLatin1Char('|')));
    }
};

BillView viewOf(const BillWindow *w)
{
    BillView v{w->state(), w->changed(), w->saveMode(), w->txtFormNo->text(), {}};
    const FlexGrid *g = w->grdData;
    for (int r = 1; r < g->rows(); ++r)
        for (int c = 1; c < g->cols(); ++c)
            v.cells << g->textMatrix(r, c).trimmed();
    return v;
}

int rowsIn(const QString &table)
{
    return DataEnv::instance().Conn().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

QStringList numberCounters()
{
    QStringList out;
    const RowSet rs = DataEnv::instance().Conn().query(
        QStringLiteral("SELECT FormType, FormNo FROM FormNoBase ORDER BY FormType"));
    for (int r = 0; r < rs.count(); ++r)
        out << rs.text(r, QStringLiteral("FormType")).trimmed() + QLatin1Char('=') + rs.text(r, QStringLiteral("FormNo")).trimmed();
    return out;
}
}

class TestBillNoLines : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    // Every bill window counts its lines where it stores them: its lines
    // table holds the column of its number.
    void everyBillWindowNamesItsLinesTable();
    void noLineNothingStored_data();
    void noLineNothingStored();
    // Every bill window, opened and counted as changed with nothing entered:
    // no road stores it.
    void emptyBillInEveryWindow();
    void billWithALineStillSaved_data();
    void billWithALineStillSaved();

private:
    void seed(Connection &c);
    BillWindow *open(const QString &item);
    // Takes `road`; returns the question it expects to be asked first (empty
    // when none).
    QString takeRoad(BillWindow *w, const QString &road);
    QString fill(const QString &text) const { return KeyTable::fill(text, m_demo); }
    std::unique_ptr<TestStore> m_store;
    QMap<QString, QString> m_demo;
    int m_listsShown = 0;
};

void TestBillNoLines::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = m_store->conn();
    QVERIFY(DemoStore::seed(c));
    KeyTable::logInDemoAdmin(c);
    if (QTest::currentTestFailed())
        return;
    QApplication::setKeyboardInputInterval(1);
    seed(c);
    if (QTest::currentTestFailed())
        return;
    for (auto it = m_demo.cbegin(); it != m_demo.cend(); ++it)
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));

    frmMain *m = frmMain::instance();
    m->SetMenu();
    m->showMaximized();
    QVERIFY(QTest::qWaitForWindowActive(m));
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) {
        QVERIFY(p.Hflx->rows() > 1);
        p.Hflx->setFocus();
        QTest::keyClick(p.Hflx, Qt::Key_Return);
    };
    // A list of bills opens on its first bill; each one shown is counted.
    frmBrow::onShown = [this](frmBrow &b) {
        ++m_listsShown;
        QVERIFY(b.grdData->rows() > 1);
        b.grdData->setFocus();
        QTest::keyClick(b.grdData, Qt::Key_Return);
    };
}

// The demo store's codes the bills use, and the bills lines are taken from.
void TestBillNoLines::seed(Connection &c)
{
    auto first = [&c](const QString &sql, const QVariantList &args = {}) {
        return c.scalar(sql, args).toString().trimmed();
    };
    auto d = [this](const char *key) { return m_demo.value(QLatin1String(key)); };
    auto v = [](int n) { return Money::fromInt(n).toStored(); };
    m_demo[QStringLiteral("drug")] =
        first(QStringLiteral("SELECT S.MediID FROM Stock S JOIN MediInfo M ON M.MediID = S.MediID "
                             "JOIN StockList L ON L.StockID = S.StockID "
                             "WHERE M.IsBind = 0 AND S.MinConvert > 0 ORDER BY S.MediID LIMIT 1"));
    m_demo[QStringLiteral("unit")] =
        first(QStringLiteral("SELECT TRIM(U.UnitID) || '-' || TRIM(U.UnitName) FROM MediInfo M "
                             "JOIN MediUnit U ON U.UnitID = M.DefaultUnit WHERE M.MediID = ?"),
              {d("drug")});
    m_demo[QStringLiteral("room")] =
        first(QStringLiteral("SELECT StockID FROM Stock WHERE MediID = ? AND MinConvert > 0 ORDER BY StockID LIMIT 1"),
              {d("drug")});
    m_demo[QStringLiteral("batch")] =
        first(QStringLiteral("SELECT BatchNo FROM Stock WHERE MediID = ? AND StockID = ? AND MinConvert > 0 "
                             "ORDER BY BatchNo LIMIT 1"),
              {d("drug"), d("room")});
    m_demo[QStringLiteral("room2")] =
        first(QStringLiteral("SELECT StockID FROM StockList WHERE StockID <> ? ORDER BY StockID LIMIT 1"), {d("room")});
    m_demo[QStringLiteral("client")] = first(QStringLiteral("SELECT ClientID FROM Client WHERE ClientName = '康泰诊所'"));
    m_demo[QStringLiteral("bdrug")] =
        first(QStringLiteral("SELECT S.MediID FROM Stock S INNER JOIN MediInfo M ON M.MediID = S.MediID "
                             "INNER JOIN StockList L ON L.StockID = S.StockID "
                             "WHERE M.BatchSale = 1 AND M.IsBind = 0 AND S.MinConvert > 0 ORDER BY S.MediID LIMIT 1"));
    m_demo[QStringLiteral("gift")] =
        first(QStringLiteral("SELECT Z.MediID FROM StockZp Z INNER JOIN MediInfo M ON M.MediID = Z.MediID "
                             "WHERE M.IsBind = 0 AND Z.MinConvert > 0 ORDER BY Z.MediID LIMIT 1"));
    m_demo[QStringLiteral("sale")] =
        first(QStringLiteral("SELECT BSFormNO FROM BSForm WHERE ClientID = ? AND CheckerID <> '' ORDER BY BSFormNO"),
              {d("client")});
    m_demo[QStringLiteral("branch")] =
        first(QStringLiteral("SELECT FdID FROM FdInfo WHERE FdID <> '1000' AND FdType = 0 ORDER BY FdID"));
    m_demo[QStringLiteral("supplier")] = first(QStringLiteral("SELECT GHSID FROM GHS ORDER BY GHSID"));
    const QDate today = QDate::currentDate();
    // Checked receipts of the supplier: one owing 100 for the settlement,
    // one of 10 of the drug, batch THB1, for the return.
    for (const char *key : {"owed", "receipt"}) {
        const bool owed = QByteArray(key) == "owed";
        Transaction t(c);
        const QString no = FormNoServer::drawBillNo(c, QStringLiteral("JH"), QStringLiteral("1000"), today);
        m_demo[QString::fromLatin1(key)] = no;
        QCOMPARE(DataEnv::instance().execute(
                     QStringLiteral("JHFormAdd"),
                     {no, QString(), d("supplier"), QString(), QVariant::fromValue(owed ? Money::fromInt(100) : Money()),
                      QStringLiteral("0001"), QString(), 1, 0, QDateTime::currentDateTime(), QStringLiteral("1"), QString(),
                      QStringLiteral("公司进货")}),
                 0);
        Procedures::call(c, QStringLiteral("hsp_JHFormDetailAdd"),
                         {no, d("drug"), owed ? QStringLiteral("K2601") : QStringLiteral("THB1"),
                          d("unit").section(QLatin1Char('-'), 0, 0), QDate(2028, 12, 31), owed ? v(100) : v(5),
                          owed ? v(1) : v(10), QStringLiteral("0001"), 0, QStringLiteral("合格"), QStringLiteral("合格"),
                          d("room"), owed ? v(120) : v(8)});
        QCOMPARE(DataEnv::instance().execute(QStringLiteral("JHFormCheck"), {no, QStringLiteral("0001"), 0}), 0);
        t.commit();
    }
    m_demo[QStringLiteral("bsopen")] =
        first(QStringLiteral("SELECT FormNo FROM vBSBTJKInfo WHERE ClientID = ? AND FormNo LIKE 'BS%' AND RestMoney > ? "
                             "ORDER BY FormNo"),
              {d("client"), Money::fromInt(80).toStored()});
    // A confirmed counter sale of 2 of the drug from the room.
    {
        RetailSale::Header h;
        h.userId = QStringLiteral("0001");
        h.salerId = QStringLiteral("0001");
        h.stockId = d("room");
        h.saleTime = QDateTime::currentDateTime();
        h.saleType = QStringLiteral("0");
        h.discountRate = Money::fromInt(100);
        RetailSale::Line l;
        l.mediId = d("drug");
        l.batchNo = d("batch");
        l.unitId = d("unit").section(QLatin1Char('-'), 0, 0);
        l.salePrice = Money::fromInt(6);
        l.quantity = Money::fromInt(2);
        l.discountRate = Money::fromInt(100);
        l.stockId = h.stockId;
        l.salerId = h.salerId;
        const RetailSale::Result r = RetailSale::confirmSale(c, h, {l}, {});
        QVERIFY2(r.outcome == RetailSale::Outcome::Checked, qPrintable(r.error));
        m_demo[QStringLiteral("retailsale")] = r.formNo;
        // The box shows the prefix "SF" already.
        m_demo[QStringLiteral("retailsaleTyped")] = r.formNo.mid(2);
    }
    // At the branch: a checked confirmation of 12 of the drug from the head
    // office, the goods in the room.
    const QString minUnit =
        first(QStringLiteral("SELECT D.UnitID FROM MediInfo M JOIN UnitConvertDetail D ON D.UnitConvertId = M.UnitConvertID "
                             "WHERE M.MediID = ? AND D.Levels = 1"),
              {d("drug")});
    const QString confirmed = FormNoServer::drawBillNo(c, QStringLiteral("AC"), d("branch"), today);
    const QString transfer = FormNoServer::drawBillNo(c, QStringLiteral("FD"), QStringLiteral("1000"), today);
    m_demo[QStringLiteral("confirmed")] = confirmed;
    c.exec(QStringLiteral("INSERT INTO FdAcTransform (ACFormNo, TransFormNo, FdStock, FromFd, ToFd, CreateDate, Memo, UserID, "
                          "FdCheckFlag, DBMoney) VALUES (?, ?, ?, '1000', ?, CURRENT_TIMESTAMP, '', '0001', '0001', ?)"),
           {confirmed, transfer, d("room"), d("branch"), v(12)});
    c.exec(QStringLiteral("INSERT INTO FdAcTransformdetail (ACFormNo, TransFormNo, MediID, BatchNo, UnitID, Quantity, SalePrice, "
                          "BatchPrice, CostPrice, UsefulDate, StockID, FromStockID, THQuan, MinConvert, BaseConvert, "
                          "MaxConvert, MinTHQuan, BaseTHQuan, MaxTHQuan) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '2028-06-30', ?, ?, 0, ?, 0, 0, 0, 0, 0)"),
           {confirmed, transfer, d("drug"), d("batch"), minUnit, v(12), v(2), v(1), v(1), d("room"), d("room2"), v(12)});
}

void TestBillNoLines::cleanupTestCase()
{
    frmSelHelpWord::onShown = nullptr;
    frmBrow::onShown = nullptr;
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    m_store.reset();
}

void TestBillNoLines::cleanup()
{
    Msg::Script script;
    KeyTable::closeWorkWindows();
}

BillWindow *TestBillNoLines::open(const QString &item)
{
    QAction *action = frmMain::instance()->menuItem(item);
    if (!action || !action->isEnabled()) {
        QTest::qFail(qPrintable(item + QStringLiteral(" is not there")), __FILE__, __LINE__);
        return nullptr;
    }
    action->trigger();
    settle();
    QMdiSubWindow *sub = frmMain::instance()->mdiArea()->activeSubWindow();
    auto *w = sub ? qobject_cast<BillWindow *>(sub->widget()) : nullptr;
    if (!w) {
        QTest::qFail("no bill window opened", __FILE__, __LINE__);
        return nullptr;
    }
    if (!QTest::qWaitFor([w] { return QApplication::focusWidget() && w->isAncestorOf(QApplication::focusWidget()); })) {
        QTest::qFail("the window has not the keyboard", __FILE__, __LINE__);
        return nullptr;
    }
    return w;
}

// Roads: "save", "check", "new", "browse", "exit"; "pick:<combo>" chooses
// another entry of the combo as a click does; "type:<box>:<keys>" types the
// keys into the box; "total:<amount>" puts the amount into the amount due
// and confirms.
QString TestBillNoLines::takeRoad(BillWindow *w, const QString &road)
{
    auto press = [](QPushButton *b) {
        if (!b->isVisible() || !b->isEnabled()) {
            QTest::qFail(qPrintable(b->objectName() + QStringLiteral(" cannot be pressed")), __FILE__, __LINE__);
            return;
        }
        b->click();
    };
    if (road == QLatin1String("save")) {
        press(w->cmdSave);
        return {};
    }
    if (road == QLatin1String("check")) {
        press(w->cmdCheck);
        return {};
    }
    if (road == QLatin1String("new")) {
        press(w->cmdNew);
        return SaveFirstOnNew;
    }
    if (road == QLatin1String("browse")) {
        press(w->cmdBrow);
        return SaveFirstOnBrowse;
    }
    if (road == QLatin1String("exit")) {
        press(w->cmdExit);
        settle();
        return SaveFirstOnExit;
    }
    if (road.startsWith(QLatin1String("pick:"))) {
        auto *combo = w->findChild<QComboBox *>(road.mid(5));
        if (!combo) {
            QTest::qFail(qPrintable(road), __FILE__, __LINE__);
            return {};
        }
        const QString now = combo->currentText().trimmed();
        int other = -1;
        for (int i = 0; i < combo->count() && other < 0; ++i)
            if (combo->itemText(i).trimmed() != now)
                other = i;
        if (other < 0) {
            QTest::qFail(qPrintable(road + QStringLiteral(": no other entry")), __FILE__, __LINE__);
            return {};
        }
        combo->setCurrentIndex(other);
        emit combo->activated(other);
        return SaveFirstOnSwitch;
    }
    if (road.startsWith(QLatin1String("type:"))) {
        const QString name = road.section(QLatin1Char(':'), 1, 1);
        auto *box = w->findChild<QWidget *>(name);
        if (!box) {
            QTest::qFail(qPrintable(road), __FILE__, __LINE__);
            return {};
        }
        box->setFocus();
        if (!QTest::qWaitFor([box] { return QApplication::focusWidget() == box || box->isAncestorOf(QApplication::focusWidget()); })) {
            QTest::qFail(qPrintable(name + QStringLiteral(" takes no focus")), __FILE__, __LINE__);
            return {};
        }
        typeKeys(w->grdData, road.section(QLatin1Char(':'), 2));
        return QStringLiteral("?");
    }
    if (road.startsWith(QLatin1String("total:"))) {
        auto *total = w->findChild<QLineEdit *>(QStringLiteral("txtTotalMoney"));
        if (!total) {
            QTest::qFail("no amount due", __FILE__, __LINE__);
            return {};
        }
        total->setText(road.mid(6));
        press(w->cmdCheck);
        return {};
    }
    QTest::qFail(qPrintable(QStringLiteral("unknown road ") + road), __FILE__, __LINE__);
    return {};
}

void TestBillNoLines::everyBillWindowNamesItsLinesTable()
{
    Msg::Script script;
    QStringList names = WindowRegistry::names();
    for (const QString &family : WindowRegistry::families())
        names << family + QStringLiteral(":0") << family + QStringLiteral(":1");
    int bills = 0;
    for (const QString &name : names) {
        QWidget *w = WindowRegistry::instance(name);
        auto *bill = qobject_cast<BillWindow *>(w);
        if (bill) {
            ++bills;
            const BillConfig &cfg = bill->config();
            try {
                DataEnv::instance().Conn().scalar(
                    QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(cfg.lineTable, cfg.headerKey), {QStringLiteral("X")});
            } catch (const std::exception &e) {
                QVERIFY2(false, qPrintable(name + QStringLiteral(": ") + QString::fromUtf8(e.what())));
            }
        }
        delete w;
    }
    QVERIFY(bills >= 13);
}

void TestBillNoLines::noLineNothingStored_data()
{
    QTest::addColumn<QString>("item");       // the menu item that opens the window
    QTest::addColumn<bool>("atBranch");
    QTest::addColumn<QString>("keys");       // the bill as the clerk fills it
    QTest::addColumn<bool>("deleteLine");    // the typed line deleted again (else the loaded lines give nothing)
    QTest::addColumn<QString>("message");    // the window's words for it
    QTest::addColumn<QStringList>("roads");

    const QStringList common{"save", "check", "new", "browse", "exit"};
    // The walk of a return giving nothing back: the sale loaded, Enter,
    // a clerk's code typed into the room box one box early and Enter. Then
    // the sale type, a key in the sale's box, a new bill, the exit, and the
    // confirm with an amount typed over the amount due.
    QTest::newRow("retail return")
        << "mnuSaleTH" << false << "{Enter}{Tab}%retailsaleTyped%{Enter}{Enter}" << false << "确定退货数据！！"
        << QStringList{"type:cboStock:0001{Enter}", "type:cboSaleType:1{Enter}", "type:txtSaleFormNo:{Enter}", "new", "exit",
                       "total:6.00"};
    QTest::newRow("return to a supplier")
        << "mnuJHTH" << false << "%supplier%{Enter}%receipt%{Enter}M1{Enter}" << false << "请输入退货数量！"
        << (QStringList(common) << "pick:cboGHS");
    QTest::newRow("wholesale return")
        << "mnuBatchTHForm" << false << "%client%{Enter}0001{Enter}{Backtab}%sale%{Enter}{Enter}" << false
        << "退货数量不能为零！！" << (QStringList(common) << "pick:cboClient");
    QTest::newRow("branch return")
        << "MnuFdFhGl" << true << "1000{Enter}%confirmed%{Enter}{Enter}" << false << "请输入退货数量！" << common;

    QTest::newRow("supplier settlement")
        << "mnuJKByJH" << false << "%supplier%{Enter}{Enter}{Enter}%owed%{Enter}{Enter}80{Enter}" << true
        << "请先输入数据！！" << (QStringList(common) << "pick:cboGHS");
    QTest::newRow("client settlement")
        << "mnuBatchJKForm" << false << "%client%{Enter}{Enter}%bsopen%{Enter}80{Enter}" << true << "请先输入数据！！"
        << (QStringList(common) << "pick:cboClient");
    QTest::newRow("goods receipt")
        << "mnuJHJH" << false
        << "%supplier%{Enter}{Enter}{Enter}{Enter}%drug%{Enter}B2401{Enter}{Enter}20271231{Enter}12.5{Enter}10{Enter}%room%{Enter}"
        << true << "请先输入数据！！" << (QStringList(common) << "pick:cboGHS");
    QTest::newRow("order to a supplier")
        << "mnuJHOrder" << false << "%supplier%{Enter}{Enter}%drug%{Enter}{Enter}12.5{Enter}10{Enter}" << true
        << "请先输入数据！！" << (QStringList(common) << "pick:cboGHS");
    QTest::newRow("room transfer")
        << "mnuStockTrans" << false << "%room%{Enter}%room2%{Enter}{Enter}%drug%{Enter}{Enter}2{Enter}" << true
        << "请填写第1行调拨明细的药品编码..." << common;
    QTest::newRow("transfer to a branch")
        << "mnuBaseInfoMediGroup" << false << "%branch%{Enter}{Enter}%drug%{Enter}{Enter}{Enter}2{Enter}" << true
        << "请填写第1行调拨明细的药品编码..." << common;
    QTest::newRow("loss")
        << "mnuStockLoss" << false << "%room%{Enter}{Enter}%drug%{Enter}%batch%{Enter}{Enter}1{Enter}" << true
        << "请填写第1行单据明细的药品编码..." << common;
    QTest::newRow("cost-price correction")
        << "MnuMediCostPriceModify" << false << "{Enter}{Enter}%drug%{Enter}{Enter}9.9{Enter}" << true << "请先输入数据！！"
        << common;
    QTest::newRow("requisition")
        << "MnuBdBsForm" << false << "{Enter}%drug%{Enter}{Enter}5{Enter}{Enter}{Enter}" << true << "请先输入数据！！" << common;
    QTest::newRow("wholesale sale")
        << "mnuBatchSaleForm" << false << "%client%{Enter}0001{Enter}{Enter}{Enter}%bdrug%{Enter}{Enter}{Enter}5{Enter}{Enter}"
        << true << "请先输入数据！！" << common;
    QTest::newRow("wholesale order")
        << "mnuBSOrderform" << false << "%client%{Enter}{Enter}%bdrug%{Enter}{Enter}3{Enter}{Enter}" << true
        << "请先输入数据！！" << common;
    QTest::newRow("gift")
        << "MnuZpzc" << false << "0001{Enter}{Enter}{Enter}%gift%{Enter}{Enter}{Enter}2{Enter}" << true << "请先输入数据！！"
        << common;
    QTest::newRow("stock correction")
        << "RightStock" << false << "%room%{Enter}{Enter}%drug%{Enter}{Enter}{Enter}5{Enter}{Enter}{Enter}" << true
        << "请先输入数据！！" << (QStringList(common) << "pick:cboStock");
}

void TestBillNoLines::noLineNothingStored()
{
    QFETCH(QString, item);
    QFETCH(bool, atBranch);
    QFETCH(QString, keys);
    QFETCH(bool, deleteLine);
    QFETCH(QString, message);
    QFETCH(QStringList, roads);

    const QString head = gShopId;
    if (atBranch) {
        gShopId = m_demo.value(QStringLiteral("branch"));
        frmMain::instance()->SetMenu();
    }
    const auto back = qScopeGuard([head, atBranch] {
        if (!atBranch)
            return;
        gShopId = head;
        frmMain::instance()->SetMenu();
    });
    Msg::Script script;
    // Every question is answered yes.
    script.onShow = [&script](const Msg::Request &r) {
        if (r.buttons != Msg::OK)
            script.answer(Msg::AnsYes);
    };
    QPointer<BillWindow> w = open(item);
    if (!w)
        return;
    typeKeys(w->grdData, fill(keys));
    if (QTest::currentTestFailed())
        return;
    QStringList told;
    for (const Msg::Request &r : script.shown())
        if (r.buttons == Msg::OK)
            told << r.text;
    QVERIFY2(told.isEmpty(), qPrintable(told.join(QLatin1Char('|'))));
    FlexGrid *g = w->grdData;
    const int key = w->config().keyCol;
    QVERIFY2(!g->textMatrix(1, key).trimmed().isEmpty(), "no line was entered");
    if (deleteLine) {
        QVERIFY(!w->mclsEdit->isInputting());
        g->setRow(1);
        g->setCol(key);
        w->cmdDelete->click();
        QVERIFY(g->textMatrix(1, key).trimmed().isEmpty());
    }
    QVERIFY2(w->changed(), "the bill does not count as changed");
    const QString table = w->config().headerTable;
    const int headers = rowsIn(table);
    const QStringList counters = numberCounters();
    const BillView before = viewOf(w);

    for (const QString &road : roads) {
        script.clear();
        const int lists = m_listsShown;
        const QString question = takeRoad(w, fill(road));
        if (QTest::currentTestFailed())
            return;
        settle();
        const QString shown = road + QStringLiteral(": ") + script.texts().join(QLatin1Char('|'));
        QVERIFY2(script.violations().isEmpty(), qPrintable(shown));
        // The question first, when the road asks one, then the refusal.
        if (question == QLatin1String("?"))
            QVERIFY2(!script.shown().isEmpty() && script.shown().first().buttons != Msg::OK, qPrintable(shown));
        else if (!question.isEmpty())
            QVERIFY2(script.texts().value(0) == question, qPrintable(shown));
        QVERIFY2(script.texts().contains(message), qPrintable(shown));
        QVERIFY2(!script.texts().contains(QStringLiteral("单据保存成功，是否复核！！"))
                     && !script.texts().contains(QStringLiteral("单据保存成功！！")),
                 qPrintable(shown));
        // Nothing stored, no number drawn.
        QCOMPARE(rowsIn(table), headers);
        QCOMPARE(numberCounters(), counters);
        // The window is there with the bill as it was.
        QVERIFY2(w && w->isVisible(), qPrintable(shown));
        QCOMPARE(m_listsShown, lists);
        const BillView after = viewOf(w);
        QVERIFY2(after == before, qPrintable(shown + QStringLiteral("\nbefore: ") + before.text() + QStringLiteral("\nafter:  ")
                                             + after.text()));
    }
}

void TestBillNoLines::emptyBillInEveryWindow()
{
    QStringList names = WindowRegistry::names();
    for (const QString &family : WindowRegistry::families())
        names << family + QStringLiteral(":0") << family + QStringLiteral(":1");
    QStringList bills;
    {
        Msg::Script quiet;
        for (const QString &name : names) {
            QWidget *w = WindowRegistry::instance(name);
            if (qobject_cast<BillWindow *>(w))
                bills << name;
            delete w;
        }
    }
    QVERIFY(bills.size() >= 13);
    // A list that is no "save first?" road (a reprint's) is closed at once.
    QTimer guard;
    guard.setInterval(50);
    connect(&guard, &QTimer::timeout, [] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && !qobject_cast<frmBrow *>(modal))
            modal->close();
    });
    guard.start();
    for (const QString &name : bills) {
        Msg::Script script;
        script.onShow = [&script](const Msg::Request &r) {
            if (r.buttons != Msg::OK)
                script.answer(Msg::AnsYes);
        };
        QPointer<BillWindow> w = qobject_cast<BillWindow *>(WindowRegistry::open(name));
        QVERIFY2(w, qPrintable(name));
        settle();
        w->SetState(8);
        const QString table = w->config().headerTable;
        const int headers = rowsIn(table);
        const QStringList counters = numberCounters();
        const BillView before = viewOf(w);
        for (const QString &road : {QStringLiteral("save"), QStringLiteral("check"), QStringLiteral("new"),
                                    QStringLiteral("browse"), QStringLiteral("exit")}) {
            QPushButton *b = road == QLatin1String("save")    ? w->cmdSave
                             : road == QLatin1String("check") ? w->cmdCheck
                             : road == QLatin1String("new")   ? w->cmdNew
                             : road == QLatin1String("browse") ? w->cmdBrow
                                                               : w->cmdExit;
            if (!b->isVisible() || !b->isEnabled())
                continue;
            script.clear();
            const int lists = m_listsShown;
            takeRoad(w, road);
            settle();
            const QString shown = name + QLatin1Char(' ') + road + QStringLiteral(": ") + script.texts().join(QLatin1Char('|'));
            QVERIFY2(script.violations().isEmpty(), qPrintable(shown));
            // Refused with a message of the window's, after the question
            // when one was asked (a list for a reprint asks none).
            bool told = false;
            bool asked = false;
            for (const Msg::Request &r : script.shown()) {
                told = told || r.buttons == Msg::OK;
                asked = asked || r.buttons != Msg::OK;
            }
            QVERIFY2(told || (road == QLatin1String("browse") && !asked), qPrintable(shown));
            QVERIFY2(rowsIn(table) == headers, qPrintable(shown));
            QVERIFY2(numberCounters() == counters, qPrintable(shown));
            QVERIFY2(w && w->isVisible(), qPrintable(shown));
            QVERIFY2(m_listsShown == lists, qPrintable(shown));
            QVERIFY2(viewOf(w) == before, qPrintable(shown + QStringLiteral("\n") + viewOf(w).text()));
        }
        Msg::Script quiet;
        KeyTable::closeWorkWindows();
    }
}

void TestBillNoLines::billWithALineStillSaved_data()
{
    QTest::addColumn<QString>("road");
    // The return of 1 of the sale's line, its room and clerk chosen; then
    // the road, the check offered answered yes.
    QTest::newRow("room switched") << "type:cboStock:%room2%{Enter}";
    QTest::newRow("new bill") << "new";
    QTest::newRow("exit") << "exit";
}

void TestBillNoLines::billWithALineStillSaved()
{
    QFETCH(QString, road);
    Msg::Script script;
    script.onShow = [&script](const Msg::Request &r) {
        if (r.buttons != Msg::OK)
            script.answer(Msg::AnsYes);
    };
    // A sale of its own to give back from, each row.
    {
        Connection &c = m_store->conn();
        RetailSale::Header h;
        h.userId = QStringLiteral("0001");
        h.salerId = QStringLiteral("0001");
        h.stockId = m_demo.value(QStringLiteral("room"));
        h.saleTime = QDateTime::currentDateTime();
        h.saleType = QStringLiteral("0");
        h.discountRate = Money::fromInt(100);
        RetailSale::Line l;
        l.mediId = m_demo.value(QStringLiteral("drug"));
        l.batchNo = m_demo.value(QStringLiteral("batch"));
        l.unitId = m_demo.value(QStringLiteral("unit")).section(QLatin1Char('-'), 0, 0);
        l.salePrice = Money::fromInt(6);
        l.quantity = Money::fromInt(2);
        l.discountRate = Money::fromInt(100);
        l.stockId = h.stockId;
        l.salerId = h.salerId;
        const RetailSale::Result r = RetailSale::confirmSale(c, h, {l}, {});
        QVERIFY2(r.outcome == RetailSale::Outcome::Checked, qPrintable(r.error));
        m_demo[QStringLiteral("ownsale")] = r.formNo.mid(2);
    }
    QPointer<BillWindow> w = open(QStringLiteral("mnuSaleTH"));
    if (!w)
        return;
    typeKeys(w->grdData, fill(QStringLiteral("{Enter}{Tab}%ownsale%{Enter}{Enter}%room%{Enter}0001{Enter}{Enter}1{Enter}{Enter}0001{Enter}")));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(w->changed());
    const int headers = rowsIn(QStringLiteral("SaleTHForm"));
    script.clear();
    takeRoad(w, fill(road));
    settle();
    const QString shown = script.texts().join(QLatin1Char('|'));
    QVERIFY2(script.violations().isEmpty(), qPrintable(shown));
    QVERIFY2(script.texts().contains(QStringLiteral("单据保存成功，是否复核！！")), qPrintable(shown));
    QCOMPARE(rowsIn(QStringLiteral("SaleTHForm")), headers + 1);
    const QString no = m_store->conn()
                           .scalar(QStringLiteral("SELECT SaleTHFormNo FROM SaleTHForm ORDER BY SaleTHFormNo DESC LIMIT 1"))
                           .toString();
    QCOMPARE(m_store->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SaleTHFormDetail WHERE SaleTHFormNo = ?"), {no}).toInt(),
             1);
    // A return's quantity may be stored negative.
    const Money qty = Money::fromStored(
        m_store->conn().scalar(QStringLiteral("SELECT Quantity FROM SaleTHFormDetail WHERE SaleTHFormNo = ?"), {no}));
    QCOMPARE((qty < Money() ? -qty : qty).toString(3), Money::fromInt(1).toString(3));
}

int main(int argc, char **argv)
{
    return CounterScreen::run<TestBillNoLines>(argc, argv);
}

#include "tst_bill_no_lines.moc"
