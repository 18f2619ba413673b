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
#include "BillWindowList.h"
#include "CounterScreen.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "MessageService.h"
#include "Money.h"
#include "RowSet.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmBrow.h"
#include "frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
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

// The button of a road that is one press ("save", "check", "new",
// "browse", "exit"); null for the other roads.
QPushButton *roadButton(const BillWindow *w, const QString &road)
{
    if (road == QLatin1String("save"))
        return w->cmdSave;
    if (road == QLatin1String("check"))
        return w->cmdCheck;
    if (road == QLatin1String("new"))
        return w->cmdNew;
    if (road == QLatin1String("browse"))
        return w->cmdBrow;
    if (road == QLatin1String("exit"))
        return w->cmdExit;
    return nullptr;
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
    KeyTable::openDemoStore(m_store);
    if (QTest::currentTestFailed())
        return;
    QApplication::setKeyboardInputInterval(1);
    KeyTable::findDemoCodes(m_store->conn(), m_demo);
    KeyTable::addBillsToFill(m_store->conn(), m_demo);
    if (QTest::currentTestFailed())
        return;
    KeyTable::allFound(m_demo);
    KeyTable::showMainWindow();
    // Each list of bills shown is counted.
    KeyTable::pickersTakeFirstRow([this] { ++m_listsShown; });
}

void TestBillNoLines::cleanupTestCase()
{
    KeyTable::closeDemoStore(m_store);
}

void TestBillNoLines::cleanup()
{
    Msg::Script script;
    KeyTable::closeWorkWindows();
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
    if (QPushButton *b = roadButton(w, road)) {
        press(b);
        // The exit's question comes once the click has been handled.
        if (road == QLatin1String("exit"))
            settle();
        return road == QLatin1String("new")      ? SaveFirstOnNew
               : road == QLatin1String("browse") ? SaveFirstOnBrowse
               : road == QLatin1String("exit")   ? SaveFirstOnExit
                                                 : QString();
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
    int bills = 0;
    QStringList faults;
    BillWindowList::forEach([&](const QString &name, BillWindow *bill) {
        ++bills;
        const BillConfig &cfg = bill->config();
        try {
            DataEnv::instance().Conn().scalar(
                QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(cfg.lineTable, cfg.headerKey), {QStringLiteral("X")});
        } catch (const std::exception &e) {
            faults << name + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    });
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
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

    const KeyTable::AtStore store(atBranch ? m_demo.value(QStringLiteral("branch")) : QString());
    Msg::Script script;
    // Every question is answered yes.
    KeyTable::answerYes(script);
    QPointer<BillWindow> w = KeyTable::openBillWindow(item);
    if (!w)
        return;
    typeKeys(w->grdData, fill(keys));
    if (QTest::currentTestFailed())
        return;
    const QStringList told = KeyTable::toldOff(script);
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
    QStringList bills;
    {
        Msg::Script quiet;
        BillWindowList::forEach([&bills](const QString &name, BillWindow *) { bills << name; });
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
        KeyTable::answerYes(script);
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
            const QPushButton *b = roadButton(w, road);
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
    KeyTable::answerYes(script);
    // A sale of its own to give back from, each row.
    KeyTable::addCounterSale(m_store->conn(), m_demo, QStringLiteral("ownsale"));
    if (QTest::currentTestFailed())
        return;
    QPointer<BillWindow> w = KeyTable::openBillWindow(QStringLiteral("mnuSaleTH"));
    if (!w)
        return;
    typeKeys(w->grdData, fill(QStringLiteral("{Enter}{Tab}%ownsaleTyped%{Enter}{Enter}%room%{Enter}0001{Enter}{Enter}1{Enter}{Enter}0001{Enter}")));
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
