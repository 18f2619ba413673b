// The wholesale order window against a store database, offscreen with
// scripted messages: line prices by the client's level, the refusals of the
// line entry, the valid-until date, save and check (exact money, no stock
// moved, a refused check keeps the order saved under its number), the rights
// of saving and checking, and the print-out grouped by drug class.
#include "MessageService.h"
#include "OrderWindowFixture.h"
#include "RptRender.h"
#include "frmBSOrderForm.h"

#include <QDateEdit>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

using namespace OrderWindowFixture;
using OrderFixture::m;
using W = frmBSOrderForm;

namespace {
int orders(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSOrderForm")).toInt();
}

QString pdfText(const Rpt::Report &r, const QString &path)
{
    QString error;
    if (!Rpt::exportPdf(r, path, &error))
        return QStringLiteral("PDF failed: ") + error;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

class TestOrderWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { m_s = std::make_unique<Store>(); }
    void cleanup()
    {
        W::onPreview = nullptr;
        m_s.reset();
    }

    void levelPrice_data();
    void levelPrice();
    void entryRefusals_data();
    void entryRefusals();
    void validUntil();
    void saveAndCheck();
    void refusedOfferedCheckKeepsTheNumber();
    void rights();
    void printByClass();
    void controlsAt1024x768();
    void memoOfMoreThan255AndAFourthPlace();

private:
    // A line: drug (with batch), quantity and price.
    bool line(W &w, int row, const QString &medi, const QString &batch, const QString &qty, const QString &price);
    std::unique_ptr<Store> m_s;
};

bool TestOrderWindow::line(W &w, int row, const QString &medi, const QString &batch, const QString &qty, const QString &price)
{
    m_s->pick(medi, batch);
    return enter(w, row, W::ColMedi, medi) && enter(w, row, W::ColPrice, price) && enter(w, row, W::ColQty, qty);
}

// The level price from the drug row at entry and from the unit's row at a
// unit change; the stock figure (the batch over every room, in boxes) stays.
void TestOrderWindow::levelPrice_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("boxPrice");
    QTest::addColumn<QString>("tabletPrice");
    QTest::newRow("level 0: BatchPrice") << 0 << "6.000" << "0.600";
    QTest::newRow("level 1: BatchPrice1") << 1 << "5.000" << "0.500";
    QTest::newRow("level 2: BatchPrice2") << 2 << "4.500" << "0.450";
}

void TestOrderWindow::levelPrice()
{
    QFETCH(int, level);
    QFETCH(QString, boxPrice);
    QFETCH(QString, tabletPrice);
    m_s->conn().exec(QStringLiteral("UPDATE Client SET BatchLevel = ? WHERE ClientID = 'C02'"), {level});
    Msg::Script script;
    W w;
    chooseClient(w.cboClient, QStringLiteral("C02"));
    m_s->pick(QStringLiteral("D003"), QStringLiteral("B1"));
    QVERIFY(enter(w, 1, W::ColMedi, QStringLiteral("D003")));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), boxPrice);
    QCOMPARE(w.grdData->textMatrix(1, W::ColBatch), QStringLiteral("B1"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColStock), QStringLiteral("7.000"));
    QVERIFY2(enter(w, 1, W::ColUnit, QStringLiteral("PI-片")), qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), tabletPrice);
    QCOMPARE(w.grdData->textMatrix(1, W::ColStock), QStringLiteral("7.000"));
}

void TestOrderWindow::entryRefusals_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");   // empty: accepted
    QTest::newRow("unit without its price row") << 1 << int(W::ColUnit) << "PI-片" << QStringLiteral("此药品没有此单位信息...");
    QTest::newRow("price 0") << 1 << int(W::ColPrice) << "0" << QStringLiteral("‘药品订价’应为大于0的数！！");
    QTest::newRow("price -1") << 1 << int(W::ColPrice) << "-1" << QStringLiteral("‘药品订价’应为大于0的数！！");
    QTest::newRow("quantity 0") << 1 << int(W::ColQty) << "0" << QStringLiteral("‘订货数量’应为大于0的数！！");
    QTest::newRow("quantity -1") << 1 << int(W::ColQty) << "-1" << QStringLiteral("‘订货数量’应为大于0的数！！");
    QTest::newRow("same drug in another batch") << 2 << int(W::ColMedi) << "D003" << QStringLiteral("已存在");
    QTest::newRow("same code again in its cell") << 1 << int(W::ColMedi) << "D003" << QString();
}

void TestOrderWindow::entryRefusals()
{
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, value);
    QFETCH(QString, message);
    Msg::Script script;
    W w;
    chooseClient(w.cboClient, QStringLiteral("C01"));
    QVERIFY(line(w, 1, QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("5")));
    if (row == 2)
        m_s->pick(QStringLiteral("D003"), QStringLiteral("B2"));
    script.clear();
    bool ok = false;
    if (col == W::ColUnit) {
        // The unit's price row goes while the list is open (another workstation).
        w.grdData->setRow(row);
        w.grdData->setCol(col);
        short key = 13;
        w.grdData_KeyPress(key);
        QVERIFY(w.mclsEdit->isInputting());
        m_s->conn().exec(QStringLiteral("DELETE FROM MediPriceInfo WHERE MediID = 'D003' AND UnitID = 'PI'"));
        w.cboInput1->setEditText(value);
        ok = w.mclsEdit->CommitEdit();
        w.mclsEdit->StopInput();
    } else {
        ok = enter(w, row, col, value);
    }
    QCOMPARE(ok, message.isEmpty());
    QCOMPARE(w.grdData->textMatrix(2, W::ColMedi), QString());
    if (message.isEmpty()) {
        // The drug entered again fills its line afresh.
        QCOMPARE(w.grdData->textMatrix(1, W::ColMedi), QStringLiteral("D003"));
        QCOMPARE(w.grdData->textMatrix(1, W::ColQty), QString());
        return;
    }
    QVERIFY2(script.texts().join(QLatin1Char('|')).contains(message), qPrintable(script.texts().join(QLatin1Char('|'))));
    // The first line is as it was.
    QCOMPARE(w.grdData->textMatrix(1, W::ColQty), QStringLiteral("2.000"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), QStringLiteral("5.000"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColUnit), QStringLiteral("HE-盒"));
}

// A new order proposes today + 5 and accepts today; a date before today is
// refused at save; a loaded order whose date has passed shows it and saves
// only once the date moves.
void TestOrderWindow::validUntil()
{
    Connection &c = m_s->conn();
    const QDate today = QDate::currentDate();
    Msg::Script script;
    QString no;
    {
        W w;
        QCOMPARE(w.dtpOrderDate->date(), today.addDays(5));
        QCOMPARE(w.dtpOrderDate->minimumDate(), today);
        chooseClient(w.cboClient, QStringLiteral("C01"));
        QVERIFY(line(w, 1, QStringLiteral("D001"), QString(), QStringLiteral("2"), QStringLiteral("5")));
        // A window left open since yesterday.
        w.dtpOrderDate->setMinimumDate(today.addDays(-1));
        w.dtpOrderDate->setDate(today.addDays(-1));
        script.clear();
        w.cmdSave->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("订货单有效日期不能小于订货日期！！")});
        QCOMPARE(orders(c), 0);
        w.dtpOrderDate->setDate(today);
        script.clear();
        script.answer(Msg::AnsNo);
        w.cmdSave->click();
        QCOMPARE(script.texts().last(), QStringLiteral("单据保存成功！！"));
        no = w.txtFormNo->text();
        QCOMPARE(OrderFixture::headValue(c, no, QStringLiteral("OrderDate")).toDate(), today);
    }
    c.exec(QStringLiteral("UPDATE BSOrderForm SET OrderDate = ? WHERE BSOrderFormNo = ?"), {today.addDays(-3), no});
    W w;
    w.LoadBill(no);
    QCOMPARE(w.dtpOrderDate->date(), today.addDays(-3));
    QCOMPARE(w.state(), 3);
    w.txtMemo->setText(QStringLiteral("改"));
    w.SetState(8);
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("订货单有效日期不能小于订货日期！！")});
    QCOMPARE(OrderFixture::headValue(c, no, QStringLiteral("Memo")).toString(), QString());
    w.dtpOrderDate->setDate(today.addDays(1));
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(OrderFixture::headValue(c, no, QStringLiteral("Memo")).toString(), QStringLiteral("改"));
    QCOMPARE(orders(c), 1);
}

// Three lines of 3 x 3.335: the window and the server show 30.03; the check
// stamps the checker and moves no stock.
void TestOrderWindow::saveAndCheck()
{
    Connection &c = m_s->conn();
    const int booked = c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking")).toInt();
    Msg::Script script;
    W w;
    chooseClient(w.cboClient, QStringLiteral("C01"));
    QVERIFY(line(w, 1, QStringLiteral("D001"), QString(), QStringLiteral("3"), QStringLiteral("3.335")));
    QVERIFY(line(w, 2, QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("3"), QStringLiteral("3.335")));
    QVERIFY(line(w, 3, QStringLiteral("D005"), QString(), QStringLiteral("3"), QStringLiteral("3.335")));
    QCOMPARE(w.grdData->textMatrix(1, W::ColMoney), QStringLiteral("10.01"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("合计金额:30.03元"));
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    const QString no = w.txtFormNo->text();
    QVERIFY(no.startsWith(QStringLiteral("BO")));
    QCOMPARE(no.size(), 20);
    QCOMPARE(w.saveMode(), QStringLiteral("EDIT"));
    QCOMPARE(OrderFixture::lineCount(c, no), 3);
    QCOMPARE(Money::fromStored(OrderFixture::headValue(c, no, QStringLiteral("OrderMoney"))), m("30.03"));
    script.clear();
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
    QCOMPARE(w.state(), 4);
    QCOMPARE(OrderFixture::headValue(c, no, QStringLiteral("CheckerID")).toString(), QStringLiteral("0001"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking")).toInt(), booked);
    QCOMPARE(SaleFixture::stockMin(c, QStringLiteral("K01"), QStringLiteral("D001"), QStringLiteral("B0")), m("300"));
    QVERIFY(w.cmdPrint->isEnabled());
}

// The offered check refused by the server: the order stays saved under its
// number ("EDIT"); the next save rewrites it instead of drawing a new one.
void TestOrderWindow::refusedOfferedCheckKeepsTheNumber()
{
    Connection &c = m_s->conn();
    c.exec(QStringLiteral("UPDATE UsersGroup SET RightIndex = ? WHERE GroupID = '0001'"), {SaleFixture::rights({22})});
    Msg::Script script;
    W w;
    chooseClient(w.cboClient, QStringLiteral("C01"));
    QVERIFY(line(w, 1, QStringLiteral("D001"), QString(), QStringLiteral("2"), QStringLiteral("5")));
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    const QString no = w.txtFormNo->text();
    QCOMPARE(no.size(), 20);
    QVERIFY(script.texts().contains(QStringLiteral("复核单据时，数据存储失败！！")));
    QCOMPARE(w.saveMode(), QStringLiteral("EDIT"));
    QCOMPARE(w.state(), 3);
    QCOMPARE(OrderFixture::headValue(c, no, QStringLiteral("CheckerID")).toString(), QString());
    w.txtMemo->setText(QStringLiteral("再存"));
    w.SetState(8);
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(w.txtFormNo->text(), no);
    QCOMPARE(orders(c), 1);
    QCOMPARE(OrderFixture::headValue(c, no, QStringLiteral("Memo")).toString(), QStringLiteral("再存"));
}

// Without right 22 nothing is saved; without right 23 the save offers no
// check and the Check button stays off.
void TestOrderWindow::rights()
{
    Connection &c = m_s->conn();
    Msg::Script script;
    {
        setRight(22, false);
        W w;
        chooseClient(w.cboClient, QStringLiteral("C01"));
        QVERIFY(line(w, 1, QStringLiteral("D001"), QString(), QStringLiteral("2"), QStringLiteral("5")));
        QVERIFY(!w.cmdSave->isEnabled());
        QVERIFY(!w.SaveBill(1));
        QCOMPARE(orders(c), 0);
        setRight(22, true);
    }
    setRight(23, false);
    W w;
    QVERIFY(!w.cmdCheck->isEnabled());
    chooseClient(w.cboClient, QStringLiteral("C01"));
    QVERIFY(line(w, 1, QStringLiteral("D001"), QString(), QStringLiteral("2"), QStringLiteral("5")));
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QVERIFY(!w.cmdCheck->isEnabled());
    QCOMPARE(orders(c), 1);
}

// Two classes: two groups with their subtotals and one total; an unchecked
// order does not print.
void TestOrderWindow::printByClass()
{
    Connection &c = m_s->conn();
    OrderFixture::Head h;
    h.formNo = QStringLiteral("BO202612140000011000");
    OrderFixture::save(c, h, {{QStringLiteral("D001"), QStringLiteral("HE"), m("5"), m("2")},
                              {QStringLiteral("D003"), QStringLiteral("HE"), m("1.5"), m("3"), QStringLiteral("B1")},
                              {QStringLiteral("D005"), QStringLiteral("HE"), m("3.335"), m("3")}});
    Msg::Script script;
    W w;
    w.LoadBill(h.formNo);
    QVERIFY(!w.cmdPrint->isEnabled());
    OrderFixture::check(c, h.formNo);
    w.LoadBill(h.formNo);
    QVERIFY(w.cmdPrint->isEnabled());
    QString text;
    W::onPreview = [&](const Rpt::Report &r) { text = pdfText(r, m_s->store->env.file(QStringLiteral("order.pdf"))); };
    w.cmdPrint_Click();
    for (const QString &t : {QStringLiteral("测试药房批发订货单"), QStringLiteral("订货单号：") + h.formNo, QStringLiteral("西药"),
                             QStringLiteral("中成药"), QStringLiteral("14.50"), QStringLiteral("10.01"), QStringLiteral("24.51")})
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + text));
    QCOMPARE(text.count(QStringLiteral("小计金额：(元)")), 2);
    QCOMPARE(text.count(QStringLiteral("合计金额：(元)")), 1);
}

// Every control lies inside the window at 1024 x 768, and a bill number of
// 20 characters fits its box.
void TestOrderWindow::controlsAt1024x768()
{
    Msg::Script script;
    W w;
    w.resize(1024, 740);
    w.show();
    QCoreApplication::processEvents();
    const QRect inside(QPoint(0, 0), w.size());
    for (QWidget *c : w.findChildren<QWidget *>()) {
        if (!c->isVisible() || c->parentWidget() != &w)
            continue;
        QVERIFY2(inside.contains(c->geometry()), qPrintable(c->objectName()));
    }
    for (QWidget *c : {static_cast<QWidget *>(w.cboClient), static_cast<QWidget *>(w.dtpOrderDate),
                       static_cast<QWidget *>(w.txtMemo), static_cast<QWidget *>(w.Command1)}) {
        const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
        QVERIFY2(inside.contains(r) && c->isVisible(), qPrintable(c->objectName()));
    }
    w.txtFormNo->setText(QStringLiteral("BO202612140000011000"));
    QVERIFY(w.txtFormNo->fontMetrics().horizontalAdvance(w.txtFormNo->text()) < w.txtFormNo->width());
}

// The memo box takes 255 characters, a longer memo is refused with the
// shared length message; a price's fourth place is shown.
void TestOrderWindow::memoOfMoreThan255AndAFourthPlace()
{
    Connection &c = m_s->conn();
    Msg::Script script;
    script.answer(Msg::AnsYes);
    W w;
    chooseClient(w.cboClient, QStringLiteral("C01"));
    QVERIFY(line(w, 1, QStringLiteral("D001"), QString(), QStringLiteral("1"), QStringLiteral("1.0045")));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), QStringLiteral("1.0045"));
    w.txtMemo->setFocus();
    QTest::keyClicks(w.txtMemo, QString(300, QLatin1Char('m')));
    QCOMPARE(w.txtMemo->text().size(), 255);
    w.txtMemo->setText(QString(130, QChar(0x836F)));
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("‘备注’最长不能超过255个字节数...")});
    QCOMPARE(orders(c), 0);
}

QTEST_MAIN(TestOrderWindow)
#include "tst_order_window.moc"
