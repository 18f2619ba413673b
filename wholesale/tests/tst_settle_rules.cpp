// The settlement flow as both partners' windows run it, offscreen, keys typed
// into the grid and the boxes and every answer scripted: the sign rule of a
// settled amount as one table run against a supplier and a client, by bill
// and by drug line, up to what the save stores or refuses; a bill picker
// cancelled before a save; a bill number that is not among the open ones;
// a bill taken on a second line; a due changed by another workstation's
// settlement before the save; a partner with nothing open left with Tab.
#include "BillEntry.h"
#include "Connection.h"
#include "BillTreePicker.h"
#include "ClientSettleFixture.h"
#include "FlexGrid.h"
#include "FrmBSJkByMedi.h"
#include "FrmGHSJkByMedi.h"
#include "Globals.h"
#include "MessageService.h"
#include "RptRender.h"
#include "SettleFixture.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmBSJKForm.h"
#include "frmJK.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The bills each partner settles: a sale (or receipt) due 100.00, a return due
// -100.00; the partner with them and one with nothing open.
struct Bills {
    QString partner, idle, sale, ret;
    QString byBillTable, byLineTable;
    QString pickBill, unknownOf;   // the by-line box's refusal, the by-bill lookup's words
};

const Bills &billsOf(bool client)
{
    static const Bills supplier{QStringLiteral("G01-一号供货商"), QStringLiteral("G02-二号供货商"),
                                QStringLiteral("JH202603020000011000"), QStringLiteral("TH202603030000011000"),
                                QStringLiteral("JKForm"), QStringLiteral("jkmform"), QStringLiteral("请先选择进/退货单！"),
                                QStringLiteral("供货商")};
    static const Bills clients{QStringLiteral("C01-康泰诊所"), QStringLiteral("C02-二号客户"),
                               QStringLiteral("BS202612140000011000"), QStringLiteral("BT202612140000011000"),
                               QStringLiteral("BJForm"), QStringLiteral("bjkmform"), QStringLiteral("请先选择批发/批退单！"),
                               QStringLiteral("批发客户")};
    return client ? clients : supplier;
}

void seed(bool client)
{
    Connection &c = conn();
    const Bills &b = billsOf(client);
    if (client) {
        ClientSettleFixture::seed(c);
        ClientSettleFixture::sale(c, b.sale, {"100"});
        ClientSettleFixture::sale(c, QStringLiteral("BS202612140000021000"), {"150"});
        ClientSettleFixture::giveBack(c, b.ret, QStringLiteral("BS202612140000021000"), "100");
    } else {
        using SettleFixture::m;
        ReceiptFixture::seed(c);
        SettleFixture::receipt(c, b.sale, {m("100")});
        SettleFixture::receipt(c, QStringLiteral("JH202603020000021000"), {m("50"), m("100")});
        SettleFixture::checkedReturn(c, b.ret, QStringLiteral("JH202603020000021000"), m("100"), m("1"));
    }
}

// The by-line windows: a bill box, lines of one bill.
template <class W>
constexpr bool LineWindow = requires(W &w) { w.txtJHFormNo; };

QComboBox *partnerBox(frmJK &w) { return w.cboGHS; }
QComboBox *partnerBox(frmBSJKForm &w) { return w.cboClient; }
QComboBox *partnerBox(FrmGHSJkByMedi &w) { return w.cboGHS; }
QComboBox *partnerBox(FrmBSJkByMedi &w) { return w.cboClient; }

// The partner typed in full and taken with Enter, as a clerk does.
template <class W>
void choosePartner(W &w, const QString &text)
{
    w.show();
    QComboBox *box = partnerBox(w);
    box->setFocus();
    box->setEditText(text);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
}

// A bill number typed into the by-line window's bill box and taken with Enter.
template <class W>
void typeBillNo(W &w, const QString &no)
{
    w.txtJHFormNo->setFocus();
    w.txtJHFormNo->clear();
    QTest::keyClicks(w.txtJHFormNo, no);
    QTest::keyClick(w.txtJHFormNo, Qt::Key_Return);
}

QString pdfText(const Rpt::Report &r, const QString &file)
{
    QString error;
    if (!Rpt::exportPdf(r, file, &error))
        return error;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void partnerRows()
{
    QTest::addColumn<bool>("client");
    QTest::newRow("supplier") << false;
    QTest::newRow("client") << true;
}

// Runs `fn` on a window of the partner: the supplier's or the client's.
template <class Supplier, class Client, class Fn>
void onWindow(bool client, Fn fn)
{
    if (client) {
        Client w;
        fn(w);
    } else {
        Supplier w;
        fn(w);
    }
}

QStringList cells(FlexGrid *g, int row, std::initializer_list<int> cols)
{
    QStringList out;
    for (int col : cols)
        out << g->textMatrix(row, col);
    return out;
}

int countOf(const QString &table)
{
    return conn().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

Money storedSettled(const QString &table)
{
    return Money::fromStored(conn().scalar(QStringLiteral("SELECT SettleMoney FROM %1").arg(table)));
}

void login()
{
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
}
}

class TestSettleRules : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void signRule_data();
    void signRule();
    void cancelledPickerRefusesTheSave_data();
    void cancelledPickerRefusesTheSave();
    void unknownBillNumber_data();
    void unknownBillNumber();
    void billOnAnotherLine_data();
    void billOnAnotherLine();
    void dueChangedBeforeTheSave_data();
    void dueChangedBeforeTheSave();
    void nothingOpenKeepsTheFocus_data();
    void nothingOpenKeepsTheFocus();
    void byBillPrintHasItsFourTotals();
    void byLinePrintShowsTheQuantityAsItIs();

private:
    template <class W>
    void runSign(W &w, bool client);
    std::unique_ptr<TestStore> m_store;
};

void TestSettleRules::init()
{
    m_store = std::make_unique<TestStore>();
    gShopId = QStringLiteral("1000");
    login();
    gVersion.Edition = 1;
    gSysPara.ShopName = QStringLiteral("测试药房");
}

void TestSettleRules::cleanup()
{
    BillTreePicker::onShown = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
}

// One table for both partners: the amount typed on a sale (receipt) or a
// return line, by bill or by drug line, the answer to the write-off question,
// the line's settled, open and written-off amounts, and what the save does.
// A return's amount is always negative; anything else keeps its sign, and a
// sale line settled below zero is refused at the save with nothing written.
// The supplier's by-line window refuses a negative amount as it is typed.
void TestSettleRules::signRule_data()
{
    QTest::addColumn<bool>("client");
    QTest::addColumn<bool>("byLine");
    QTest::addColumn<bool>("ret");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("amounts");   // settled, open, written off
    QTest::addColumn<QString>("refusal");       // the save's message; empty: saved
    QTest::addColumn<QString>("supplierEntry"); // the supplier's by-line entry refuses with it
    const int no = Msg::AnsNo, yes = Msg::AnsYes;
    const QString billNeg = QStringLiteral("结款金额不能小于或等于零！！");
    const QString lineNeg = QStringLiteral("结款金额不能小于零！！");
    const QString typedNeg = QStringLiteral("‘结款金额’应为大于0的数！！");
    struct Row {
        const char *name;
        bool byLine, ret;
        const char *typed;
        int answer;
        QStringList amounts;
        QString refusal, supplierEntry;
    };
    const QVector<Row> rows{
        {"by bill, sale, 100", false, false, "100", 0, {"100.00", "0.00", "0.00"}, {}, {}},
        {"by bill, sale, 80, No", false, false, "80", no, {"80.00", "20.00", "0.00"}, {}, {}},
        {"by bill, sale, 80, Yes", false, false, "80", yes, {"80.00", "0.00", "20.00"}, {}, {}},
        {"by bill, sale, 120 is cut", false, false, "120", 0, {"100.00", "0.00", "0.00"}, {}, {}},
        {"by bill, sale, -10, No", false, false, "-10", no, {"-10.00", "110.00", "0.00"}, billNeg, {}},
        {"by bill, sale, -10, Yes", false, false, "-10", yes, {"-10.00", "0.00", "110.00"}, billNeg, {}},
        {"by bill, return, 80, No", false, true, "80", no, {"-80.00", "-20.00", "0.00"}, {}, {}},
        {"by bill, return, -80, No", false, true, "-80", no, {"-80.00", "-20.00", "0.00"}, {}, {}},
        {"by bill, return, 150 is cut", false, true, "150", 0, {"-100.00", "0.00", "0.00"}, {}, {}},
        {"by line, sale, 80, No", true, false, "80", no, {"80.00", "20.00", "0.00"}, {}, {}},
        {"by line, sale, -10, No", true, false, "-10", no, {"-10.00", "110.00", "0.00"}, lineNeg, typedNeg},
        {"by line, return, 30, No", true, true, "30", no, {"-30.00", "-70.00", "0.00"}, {}, {}},
        {"by line, return, -30, Yes", true, true, "-30", yes, {"-30.00", "0.00", "-70.00"}, {}, typedNeg},
        {"by line, return, 150 is cut", true, true, "150", 0, {"-100.00", "0.00", "0.00"}, {}, {}},
    };
    for (bool client : {false, true})
        for (const Row &r : rows)
            QTest::addRow("%s: %s", client ? "client" : "supplier", r.name)
                << client << r.byLine << r.ret << QString::fromLatin1(r.typed) << r.answer << r.amounts << r.refusal
                << r.supplierEntry;
}

template <class W>
void TestSettleRules::runSign(W &w, bool client)
{
    QFETCH(bool, byLine);
    QFETCH(bool, ret);
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QStringList, amounts);
    QFETCH(QString, refusal);
    QFETCH(QString, supplierEntry);
    const Bills &b = billsOf(client);
    Msg::Script script;
    choosePartner(w, b.partner);
    const int row = 1;
    QCOMPARE(byLine, LineWindow<W>);
    if constexpr (LineWindow<W>)
        typeBillNo(w, ret ? b.ret : b.sale);
    else
        BillEntry::typeCell(w, row, W::ColForm, ret ? b.ret : b.sale);
    QCOMPARE(w.grdData->textMatrix(row, W::ColDue), ret ? QStringLiteral("-100.00") : QStringLiteral("100.00"));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    if (answer)
        script.answer(answer);
    BillEntry::typeCell(w, row, W::ColSettle, typed);
    if (byLine && !client && !supplierEntry.isEmpty()) {
        QCOMPARE(script.texts(), QStringList{supplierEntry});
        QVERIFY(w.mclsEdit->isInputting());
        QCOMPARE(w.grdData->textMatrix(row, W::ColSettle), QStringLiteral("0.00"));
        return;
    }
    QCOMPARE(script.texts().contains(QStringLiteral("输入的结款金额不等于应结金额，是否将其差额作为抹零金额？")), answer != 0);
    QCOMPARE(cells(w.grdData, row, {W::ColSettle, W::ColLast, W::ColErase}), amounts);

    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    const QString table = byLine ? b.byLineTable : b.byBillTable;
    if (!refusal.isEmpty()) {
        QCOMPARE(script.texts(), QStringList{refusal});
        QCOMPARE(countOf(table), 0);
        QCOMPARE(w.txtFormNo->text(), QString());
        return;
    }
    QCOMPARE(script.texts(), (QStringList{"单据保存成功，是否复核！！", "单据保存成功！！"}));
    QCOMPARE(storedSettled(table).toString(2), amounts.at(0));
}

void TestSettleRules::signRule()
{
    QFETCH(bool, client);
    QFETCH(bool, byLine);
    seed(client);
    if (client && byLine) {
        FrmBSJkByMedi w;
        runSign(w, client);
    } else if (client) {
        frmBSJKForm w;
        runSign(w, client);
    } else if (byLine) {
        FrmGHSJkByMedi w;
        runSign(w, client);
    } else {
        frmJK w;
        runSign(w, client);
    }
}

// The by-line picker opened again on a shown bill and cancelled: the bill box
// is empty, the lines stay, and the save asks for a bill, writing nothing.
void TestSettleRules::cancelledPickerRefusesTheSave_data()
{
    partnerRows();
}

void TestSettleRules::cancelledPickerRefusesTheSave()
{
    QFETCH(bool, client);
    seed(client);
    const Bills &b = billsOf(client);
    auto run = [&](auto &w) {
        Msg::Script script;
        choosePartner(w, b.partner);
        typeBillNo(w, b.sale);
        QCOMPARE(w.txtJHFormNo->text(), b.sale);
        QCOMPARE(w.grdData->rows(), 3);
        BillTreePicker::onShown = [](BillTreePicker &p) { p.cmdCancel_Click(); };
        script.answer(Msg::AnsNo);   // "新建前是否保存单据？": the lines are kept unsaved
        w.cmdBrowJTH->click();
        QCOMPARE(w.txtJHFormNo->text(), QString());
        QCOMPARE(w.grdData->rows(), 3);
        script.clear();
        w.cmdSave->click();
        QCOMPARE(script.texts(), QStringList{b.pickBill});
        QCOMPARE(countOf(b.byLineTable), 0);
    };
    onWindow<FrmGHSJkByMedi, FrmBSJkByMedi>(client, run);
}

// A number typed into the by-bill grid that is no open bill of the partner is
// refused by the window's own lookup, the editor kept open on it.
void TestSettleRules::unknownBillNumber_data()
{
    partnerRows();
}

void TestSettleRules::unknownBillNumber()
{
    QFETCH(bool, client);
    seed(client);
    const Bills &b = billsOf(client);
    const QString typed = b.sale.left(2) + QStringLiteral("209912310000091000");
    auto run = [&](auto &w) {
        Msg::Script script;
        choosePartner(w, b.partner);
        BillEntry::typeCell(w, 1, std::remove_reference_t<decltype(w)>::ColForm, typed);
        QCOMPARE(script.texts(), QStringList{b.unknownOf + QStringLiteral("‘") + b.partner + QStringLiteral("’不存在‘") + typed
                                             + QStringLiteral("’未结款单据！！")});
        QVERIFY(w.mclsEdit->isInputting());
        QCOMPARE(w.grdData->textMatrix(1, 1), QString());
    };
    onWindow<frmJK, frmBSJKForm>(client, run);
}

// A bill already on a line typed again on another (in small letters): the
// grid's message under the column's caption, the editor kept open, the line
// left empty.
void TestSettleRules::billOnAnotherLine_data()
{
    partnerRows();
}

void TestSettleRules::billOnAnotherLine()
{
    QFETCH(bool, client);
    seed(client);
    const Bills &b = billsOf(client);
    auto run = [&](auto &w) {
        using W = std::remove_reference_t<decltype(w)>;
        Msg::Script script;
        choosePartner(w, b.partner);
        BillEntry::typeCell(w, 1, W::ColForm, b.sale);
        BillEntry::typeCell(w, 2, W::ColForm, b.ret);
        QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
        BillEntry::typeCell(w, 3, W::ColForm, b.sale.toLower());
        QCOMPARE(script.texts(), QStringList{QStringLiteral("单据号为‘") + b.sale + QStringLiteral("’的药品已存在，请重新输入！！")});
        QVERIFY(w.mclsEdit->isInputting());
        QCOMPARE(w.grdData->textMatrix(3, W::ColForm), QString());
        QCOMPARE(w.grdData->rows(), 4);
    };
    onWindow<frmJK, frmBSJKForm>(client, run);
}

// 80 of a bill's 100 typed, the rest left open or written off; meanwhile
// another workstation saves and checks a settlement of 10 of the same bill.
// The save re-reads the due (90), says it changed and asks for the amount
// again, writing nothing; typed again, the line saves against the new due.
void TestSettleRules::dueChangedBeforeTheSave_data()
{
    QTest::addColumn<bool>("client");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("stored");   // due, settled, open, written off of the saved line
    for (bool client : {false, true}) {
        const char *who = client ? "client" : "supplier";
        QTest::addRow("%s: the rest left open", who) << client << int(Msg::AnsNo)
                                                     << QStringList{"90.00", "80.00", "10.00", "0.00"};
        QTest::addRow("%s: the rest written off", who) << client << int(Msg::AnsYes)
                                                       << QStringList{"90.00", "80.00", "0.00", "10.00"};
    }
}

void TestSettleRules::dueChangedBeforeTheSave()
{
    QFETCH(bool, client);
    QFETCH(int, answer);
    QFETCH(QStringList, stored);
    seed(client);
    const Bills &b = billsOf(client);
    const QString question = QStringLiteral("输入的结款金额不等于应结金额，是否将其差额作为抹零金额？");
    auto run = [&](auto &w) {
        using W = std::remove_reference_t<decltype(w)>;
        Msg::Script script;
        choosePartner(w, b.partner);
        BillEntry::typeCell(w, 1, W::ColForm, b.sale);
        script.answer(answer);
        BillEntry::typeCell(w, 1, W::ColSettle, QStringLiteral("80"));
        QCOMPARE(w.grdData->textMatrix(1, W::ColSettle), QStringLiteral("80.00"));

        // The other workstation's settlement, on its own connection.
        {
            using SettleFixture::m;
            Connection other(QStringLiteral("other-workstation"));
            QVERIFY(other.open(m_store->db.values()));
            const QString no = client ? QStringLiteral("BJ202612140000091000") : QStringLiteral("JK202603050000091000");
            if (client)
                ClientSettleFixture::saveBJ(other, no, QStringLiteral("C01"), {{b.sale, m("100"), m("10"), m("90"), Money()}});
            else
                SettleFixture::saveJK(other, no, QStringLiteral("G01"), {{b.sale, m("100"), m("10"), m("90"), Money()}});
            Transaction t(other);
            const ProcResult checked = Procedures::call(other, client ? QStringLiteral("hsp_BJFormCheck")
                                                                      : QStringLiteral("hsp_JKFormCheck"),
                                                        {no, QStringLiteral("0001"), 0});
            t.commit();
            QCOMPARE(checked.ret, 0);
        }

        script.clear();
        w.cmdSave->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("单据‘") + b.sale
                                             + QStringLiteral("’的应结金额已改变，已重新读取，请重新输入结款金额！！")});
        QCOMPARE(cells(w.grdData, 1, {W::ColDue, W::ColSettle, W::ColLast, W::ColErase}),
                 (QStringList{"90.00", "0.00", "0.00", "0.00"}));
        QCOMPARE(w.lblMoney->text(), QStringLiteral("0.00元"));
        QCOMPARE(w.grdData->row(), 1);
        QCOMPARE(w.grdData->col(), int(W::ColSettle));
        QVERIFY(w.cmdSave->isEnabled());
        QCOMPARE(w.txtFormNo->text(), QString());
        QCOMPARE(countOf(b.byBillTable), 1);

        script.clear();
        script.answer(answer);
        BillEntry::typeCell(w, 1, W::ColSettle, QStringLiteral("80"));
        script.answer(Msg::AnsNo);
        w.cmdSave->click();
        QCOMPARE(script.texts(), (QStringList{question, "单据保存成功，是否复核！！", "单据保存成功！！"}));
        const RowSet line = conn().query(QStringLiteral("SELECT RestMoney, SettleMoney, LastMoney, EraseMoney FROM %1Detail "
                                                        "WHERE %1No = ?")
                                             .arg(b.byBillTable),
                                         {w.txtFormNo->text()});
        QCOMPARE(line.count(), 1);
        QStringList amounts;
        for (int k = 0; k < 4; ++k)
            amounts << Money::fromStored(line.value(0, k)).toString(2);
        QCOMPARE(amounts, stored);
    };
    onWindow<frmJK, frmBSJKForm>(client, run);
}

// A partner with nothing open, typed and left with Tab: the message, and the
// focus stays in the partner box.
void TestSettleRules::nothingOpenKeepsTheFocus_data()
{
    partnerRows();
}

void TestSettleRules::nothingOpenKeepsTheFocus()
{
    QFETCH(bool, client);
    seed(client);
    const Bills &b = billsOf(client);
    auto run = [&](auto &w) {
        Msg::Script script;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QComboBox *box = partnerBox(w);
        box->setFocus();
        box->setEditText(b.idle);
        QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
        QCOMPARE(script.texts(), QStringList{b.unknownOf + QStringLiteral("‘") + b.idle + QStringLiteral("’没有未结款单据！！")});
        QVERIFY(box->hasFocus());
    };
    onWindow<frmJK, frmBSJKForm>(client, run);
}

// The client's settlement by bill printed: the heading names the client by
// code and name and the operator by code; the footer sums all four amounts
// (due, settled, left open as due less settled, written off).
void TestSettleRules::byBillPrintHasItsFourTotals()
{
    seed(true);
    const Bills &b = billsOf(true);
    Msg::Script script;
    frmBSJKForm w;
    choosePartner(w, b.partner);
    BillEntry::typeCell(w, 1, frmBSJKForm::ColForm, b.sale);
    script.answer(Msg::AnsNo);
    BillEntry::typeCell(w, 1, frmBSJKForm::ColSettle, QStringLiteral("80"));
    BillEntry::typeCell(w, 2, frmBSJKForm::ColForm, b.ret);
    script.answer(Msg::AnsYes);
    BillEntry::typeCell(w, 2, frmBSJKForm::ColSettle, QStringLiteral("30"));
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(w.state(), 4);
    QString text;
    frmBSJKForm::onPreview = [&](const Rpt::Report &r) { text = pdfText(r, m_store->env.file(QStringLiteral("bj.pdf"))); };
    w.cmdPrint->click();
    frmBSJKForm::onPreview = nullptr;
    QVERIFY2(text.contains(QStringLiteral("批发客户：C01-康泰诊所")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("操作员：0001")) && !text.contains(QStringLiteral("操作员：0001-")), qPrintable(text));
    const QStringList footer = text.split(QLatin1Char('\n')).filter(QStringLiteral("合计金额：(元)"));
    QCOMPARE(footer.size(), 1);
    const QStringList sums = footer.first().simplified().split(QLatin1Char(' ')).mid(1);
    // The return's 70.00 written off leaves nothing of it: 20.00 remains of the sale.
    QCOMPARE(sums, (QStringList{"0.00", "50.00", "20.00", "-70.00"}));
}

// The by-line print-out shows a line's quantity as it is: 5, not 5.000.
void TestSettleRules::byLinePrintShowsTheQuantityAsItIs()
{
    seed(true);
    const QString sale = QStringLiteral("BS202612140000051000");
    ReturnFixture::sell(conn(), sale, {{QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"),
                                        SaleFixture::m("2"), SaleFixture::m("5"), QStringLiteral("K01"), QString()}});
    Msg::Script script;
    FrmBSJkByMedi w;
    choosePartner(w, billsOf(true).partner);
    typeBillNo(w, sale);
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(w.state(), 4);
    QString text;
    FrmBSJkByMedi::onPreview = [&](const Rpt::Report &r) { text = pdfText(r, m_store->env.file(QStringLiteral("bm.pdf"))); };
    w.cmdPrint->click();
    FrmBSJkByMedi::onPreview = nullptr;
    const QStringList line = text.split(QLatin1Char('\n')).filter(QStringLiteral("D003"));
    QVERIFY2(line.size() == 1 && line.first().contains(QStringLiteral(" 5 ")) && !text.contains(QStringLiteral("5.000")),
             qPrintable(text));
}

QTEST_MAIN(TestSettleRules)
#include "tst_settle_rules.moc"
