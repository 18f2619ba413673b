// The retail return window offscreen on a store database: the sale-bill box,
// the lines taken from the sale, the cell rules, the clerk and the member,
// the confirm's refusals and a good return with what it stores, the return
// bill print-out, and the counter walk with its receipt.
#include "Connections.h"
#include "CounterFixture.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "Gbk.h"
#include "Globals.h"
#include "MessageService.h"
#include "RetailBrowsers.h"
#include "RetailFixture.h"
#include "RetailReturn.h"
#include "RetailSale.h"
#include "RptRender.h"
#include "SaleTHPrint.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmSaleTHForm.h"
#include "modFunction.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QStyleOption>
#include <QtTest>
#include <memory>

using RetailFixture::m;
using F = frmSaleTHForm;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

Money stored(const QString &sql, const QVariantList &args = {})
{
    return Money::fromStored(conn().scalar(sql, args));
}

// A checked sale of `qty` 盒 of 1001 (batch B1, room "01") at 10.000 less
// 10 %, sold by 0002; its number.
QString sell(const char *qty = "2", const QString &hyId = QString())
{
    RetailSale::Header h;
    h.hyId = hyId;
    h.totalMoney = m("10") * m(qty) * m("0.9");
    h.payMoney = h.totalMoney;
    h.discountRate = m("100");
    h.userId = QStringLiteral("0001");
    h.salerId = QStringLiteral("0002");
    h.stockId = QStringLiteral("01");
    h.saleTime = QDateTime::currentDateTime();
    h.saleType = QStringLiteral("0");
    RetailSale::Line l;
    l.mediId = QStringLiteral("1001");
    l.batchNo = QStringLiteral("B1");
    l.unitId = QStringLiteral("HE");
    l.costPrice = m("8");
    l.salePrice = m("10");
    l.quantity = m(qty);
    l.discountRate = m("90");
    l.stockId = QStringLiteral("01");
    l.salerId = QStringLiteral("0002");
    RetailSale::Steps steps;
    const RetailSale::Result r = RetailSale::confirmSale(conn(), h, {l}, steps);
    if (r.outcome != RetailSale::Outcome::Checked)
        qWarning("sale not confirmed: %s", qPrintable(r.error));
    return r.formNo;
}

// Types into a grid cell as the cashier does: the first key opens the
// editor, Enter hands the value over.
void typeCell(F &w, int row, int col, const QString &text)
{
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    w.grdData->setFocus();
    QTest::keyClicks(w.grdData, text.left(1));
    QWidget *box = w.txtInput1->isVisible() ? static_cast<QWidget *>(w.txtInput1) : w.cboInput1->lineEdit();
    QVERIFY(box && box->isVisible());
    // Names are not typed key by key: the box takes the whole text.
    if (auto *edit = qobject_cast<QLineEdit *>(box))
        edit->setText(text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Loads the sale into the window through the sale-bill box.
bool loadSale(F &w, const QString &no)
{
    w.txtSaleFormNo->setText(no);
    return w.txtSaleFormNo_Validate();
}

// Fills a loaded line as entry leaves it: quantity, room and clerk.
void fillLine(F &w, int row, const char *qty)
{
    FlexGrid *g = w.grdData;
    g->setTextMatrix(row, F::ColQty, QString::fromLatin1(qty));
    g->setTextMatrix(row, F::ColStock, QStringLiteral("01-一号柜"));
    g->setTextMatrix(row, F::ColSaler, QStringLiteral("0002-张三"));
    w.CalcLineMoney(row);
    w.SumReturnMoney();
    w.SetState(8);
}

// Where shown controls of one container overlap, stand outside it, or show
// a caption cut; a frame drawn around others holds them.
void layoutFaults(const QWidget *parent, QStringList &faults)
{
    QList<const QWidget *> shown;
    for (const QObject *o : parent->children()) {
        auto *w = qobject_cast<const QWidget *>(o);
        if (!w || w->isWindow() || !w->isVisible() || w->geometry().isEmpty())
            continue;
        shown << w;
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        if (!parent->rect().contains(w->geometry()))
            faults << name + QStringLiteral(" lies outside ") + parent->objectName();
        if (auto *l = qobject_cast<const QLabel *>(w); l && !l->text().isEmpty() && l->width() < l->minimumSizeHint().width())
            faults << name + QStringLiteral(" shows “%1” cut").arg(l->text());
        if (qobject_cast<const QFrame *>(w) && !qobject_cast<const QAbstractScrollArea *>(w) && !qobject_cast<const QLabel *>(w))
            layoutFaults(w, faults);
    }
    auto holds = [](const QWidget *outer, const QWidget *inner) {
        return qobject_cast<const QFrame *>(outer) && !qobject_cast<const QLabel *>(outer)
            && !qobject_cast<const QAbstractScrollArea *>(outer) && outer->geometry().contains(inner->geometry());
    };
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()) && !holds(shown[i], shown[j])
                && !holds(shown[j], shown[i]))
                faults << shown[i]->objectName() + QStringLiteral(" overlaps ") + shown[j]->objectName();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int returnCount()
{
    return conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SaleTHForm")).toInt();
}

// A return of `qty` 盒 of 1001 from the sale, confirmed at another counter.
RetailReturn::Result returnElsewhere(const QString &saleNo, const char *qty, const QString &room = QStringLiteral("01"))
{
    RetailReturn::Header h;
    h.saleFormNo = saleNo;
    h.thMoney = m("9") * m(qty);
    h.payMoney = h.thMoney;
    h.userId = QStringLiteral("0001");
    h.salerThId = QStringLiteral("0002");
    h.stockId = room;
    h.saleType = QStringLiteral("1");
    RetailReturn::Line l;
    l.mediId = QStringLiteral("1001");
    l.batchNo = QStringLiteral("B1");
    l.unitId = QStringLiteral("HE");
    l.thPrice = m("9");
    l.quantity = m(qty);
    l.stockId = room;
    l.salerId = QStringLiteral("0002");
    l.costPrice = m("8");
    return RetailReturn::confirmReturn(conn(), h, {l}, RetailReturn::Steps{});
}

// A checked sale of the lines given ("drug unit qty price rate room"), of
// the member given, its member booking of `booked` made with it; its number.
QString sellLines(const QStringList &lines, const QString &hyId = QString(), const char *booked = nullptr)
{
    RetailSale::Header h;
    h.discountRate = m("100");
    h.userId = QStringLiteral("0001");
    h.salerId = QStringLiteral("0002");
    h.stockId = QStringLiteral("01");
    h.saleTime = QDateTime::currentDateTime();
    h.saleType = QStringLiteral("0");
    h.hyId = hyId;
    QVector<RetailSale::Line> out;
    for (const QString &text : lines) {
        const QStringList f = text.split(QLatin1Char(' '));
        RetailSale::Line l;
        l.mediId = f[0];
        l.batchNo = QStringLiteral("B1");
        l.unitId = f[1];
        l.quantity = *Money::parse(f[2]);
        l.salePrice = *Money::parse(f[3]);
        l.discountRate = *Money::parse(f[4]);
        l.stockId = f[5];
        l.costPrice = m("1");
        l.salerId = QStringLiteral("0002");
        h.totalMoney += Money::lineAmount(l.salePrice, l.quantity, l.discountRate);
        out << l;
    }
    h.payMoney = h.totalMoney;
    RetailSale::Steps steps;
    if (booked) {
        steps.bookMemberInTransaction = true;
        steps.memberAmount = m(booked);
    }
    const RetailSale::Result r = RetailSale::confirmSale(conn(), h, out, steps);
    if (r.outcome != RetailSale::Outcome::Checked)
        qWarning("sale not confirmed: %s", qPrintable(r.error));
    return r.formNo;
}

// One return through the window: `qty` on the loaded line `row` (a typed
// price after "@"), confirmed; the window's amount due back.
QString returnInWindow(const QString &saleNo, int row, const QString &entry, QStringList *texts = nullptr)
{
    Msg::Script script;
    frmSaleTHForm w;
    if (!loadSale(w, saleNo))
        return QStringLiteral("not loaded");
    const QString qty = entry.section(QLatin1Char('@'), 0, 0);
    // The other lines stay at 0, with their room and clerk.
    for (int r = 1; r <= w.grdData->rows() - 2; ++r)
        if (r != row)
            fillLine(w, r, "0");
    if (entry.contains(QLatin1Char('@')))
        w.grdData->setTextMatrix(row, frmSaleTHForm::ColPrice, entry.section(QLatin1Char('@'), 1));
    fillLine(w, row, qty.toLatin1().constData());
    const QString due = w.txtTotalMoney->text();
    w.cmdCheck->click();
    if (texts)
        *texts = script.texts();
    return due;
}

Money refunded(const QString &saleNo)
{
    return stored(QStringLiteral("SELECT COALESCE(SUM(THMoney), 0) FROM SaleTHForm WHERE SaleFormNo = ? AND CheckerID <> ''"),
                  {saleNo});
}

// The window whose line check passes just before another counter takes the
// last unit back.
class RacingWindow : public frmSaleTHForm {
public:
    QString saleNo;
    bool Test() override
    {
        const bool ok = frmSaleTHForm::Test();
        if (ok && !saleNo.isEmpty()) {
            returnElsewhere(saleNo, "1");
            saleNo.clear();
        }
        return ok;
    }
};
}

class TstRetailReturn : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void saleNumber_data();
    void saleNumber();
    void loadedLines();
    void controlsApartOnceTheSaleLoads_data();
    void controlsApartOnceTheSaleLoads();
    void quantityCell_data();
    void quantityCell();
    void sameLineRefused();
    void clerk_data();
    void clerk();
    void stoppedMember();
    void confirmRefused_data();
    void confirmRefused();
    void goodReturnStoresAndBooks_data();
    void goodReturnStoresAndBooks();
    void raceLostInTheCheck();
    void refundsBoundBySale_data();
    void refundsBoundBySale();
    void returnSpreadOverSaleLines_data();
    void returnSpreadOverSaleLines();
    void memberOfTheSale();
    void pointsOfReturnsTogether();
    void saveFirstOnNew();
    void returnBillPdf();
    void closingThePreviewFocusesNew();
    void keys();
    void enterOnTheSaleBrowserButton();
    void counterWalk();
    void partialReturn_data();
    void partialReturn();

private:
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstRetailReturn::init()
{
    gSysPara = SysParaInfo();
    gStation = StationInfo();
    m_store = std::make_unique<TestStore>();
    RetailFixture::seed(conn());
    RetailFixture::signIn();
    gSysPara.ShopName = QStringLiteral("康宁药店");
    gSysPara.HYR = 0;
    gStation.RetailStock = QStringLiteral("01-一号柜");
    gStation.RetailTHStock = QStringLiteral("01-一号柜");
    gStation.RetailPrint = false;
    m_dir = std::make_unique<QTemporaryDir>();
    RetailBrowser::onShown = nullptr;
}

void TstRetailReturn::cleanup()
{
    SaleTHPrint::setOutput({});
    RetailBrowser::onShown = nullptr;
    gHyConn().close();
    m_store.reset();
    m_dir.reset();
    gCurUser = LoginUser();
    gStation = StationInfo();
    gSysPara = SysParaInfo();
}

void TstRetailReturn::saleNumber_data()
{
    QTest::addColumn<QString>("typed");     // "<sale>" stands for the sale's number
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown");     // the box afterwards
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("lines");
    const QStringList none{QStringLiteral("此销售单中不存在可退货药品\n或不存在此销售单！！")};
    QTest::newRow("SF alone") << "SF" << true << "SF" << QStringList{} << 0;
    QTest::newRow("the sale") << "<sale>" << true << "<sale>" << QStringList{} << 1;
    QTest::newRow("lower case") << "<lower>" << true << "<sale>" << QStringList{} << 1;
    QTest::newRow("19 bytes") << "SF1234567890123456X" << false << "SF1234567890123456X" << QStringList{} << 0;
    QTest::newRow("21 bytes") << "SF1234567890123456789" << false << "SF1234567890123456789" << QStringList{} << 0;
    QTest::newRow("no such sale") << "SF123456789012345678" << false << "SF123456789012345678" << none << 0;
    QTest::newRow("wholly returned") << "<returned>" << false << "<sale>" << none << 0;
}

void TstRetailReturn::saleNumber()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);
    QFETCH(QStringList, texts);
    QFETCH(int, lines);
    const QString no = sell();
    QCOMPARE(no.size(), 20);
    if (typed == QLatin1String("<returned>"))
        conn().exec(QStringLiteral("UPDATE SaleFormDetail SET THQuan = Quantity WHERE SaleFormNo = ?"), {no});
    typed.replace(QStringLiteral("<sale>"), no).replace(QStringLiteral("<returned>"), no);
    typed.replace(QStringLiteral("<lower>"), no.toLower());
    shown.replace(QStringLiteral("<sale>"), no);
    Msg::Script script;
    F w;
    QCOMPARE(loadSale(w, typed), accepted);
    QCOMPARE(w.txtSaleFormNo->text(), shown);
    QCOMPARE(script.texts(), texts);
    QCOMPARE(w.grdData->rows() - 2, lines);
    if (lines > 0) {
        QCOMPARE(w.LblSaleStock->text(), QStringLiteral("销售库房：一号柜"));
        QCOMPARE(w.TxtSaler->text(), QStringLiteral("0002"));
        QCOMPARE(w.LblSaler->text(), QStringLiteral("张三"));
        QVERIFY(w.changed());
    }
    if (!accepted && texts.isEmpty())
        QCOMPARE(w.txtSaleFormNo->selectedText().size(), 18 > shown.size() - 2 ? shown.size() - 2 : 18);
}

// The in-store code as a typed line has it; price = sale price x discount /
// 100 with three decimals, quantity 0.000 as
// every quantity of the column, the station's return room, the clerk to
// choose, the sale line's cost kept.
void TstRetailReturn::loadedLines()
{
    conn().exec(QStringLiteral("UPDATE MediInfo SET HelpWord2 = 'N1001' WHERE MediID = '1001'"));
    const QString no = sell();
    Msg::Script script;
    F w;
    QVERIFY(loadSale(w, no));
    FlexGrid *g = w.grdData;
    QCOMPARE(g->textMatrix(1, F::ColMedi), QStringLiteral("1001"));
    // The in-store code shows as on a typed line.
    QCOMPARE(g->textMatrix(1, F::ColHelp2), QStringLiteral("N1001"));
    QCOMPARE(g->textMatrix(1, F::ColBatch), QStringLiteral("B1"));
    QCOMPARE(g->textMatrix(1, F::ColUnit), QStringLiteral("HE-盒"));
    QCOMPARE(g->textMatrix(1, F::ColPrice), QStringLiteral("9.000"));
    QCOMPARE(g->textMatrix(1, F::ColQty), QStringLiteral("0.000"));
    QCOMPARE(g->textMatrix(1, F::ColAmount), QStringLiteral("0.00"));
    // The goods go back to the station's return room.
    QCOMPARE(g->textMatrix(1, F::ColStock), QStringLiteral("01-一号柜"));
    QVERIFY(g->textMatrix(1, F::ColSaler).isEmpty());
    QCOMPARE(leadingMoney(g->textMatrix(1, F::ColCost)), m("8"));
    QVERIFY(g->textMatrix(2, F::ColMedi).isEmpty());
    // The gift column shows only with SalerZp.
    QCOMPARE(g->colWidth(F::ColGift), 0);
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("0.00"));
    QVERIFY(w.txtTotalMoney->isReadOnly());
    QVERIFY(script.texts().isEmpty());
}

// The header strips keep their controls apart and whole at the window's
// smallest size and at a 1024×768 screen's, before and after a sale's
// lines, its room and its salesperson, come in (long names too).
void TstRetailReturn::controlsApartOnceTheSaleLoads_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("clerk");
    QTest::addColumn<bool>("smallest");
    QTest::newRow("short names, smallest") << "一号柜" << "张三" << true;
    QTest::newRow("short names, 1024") << "一号柜" << "张三" << false;
    QTest::newRow("long names, smallest") << "中心药房西药零售一号柜台" << "欧阳建国明" << true;
    QTest::newRow("long names, 1024") << "中心药房西药零售一号柜台" << "欧阳建国明" << false;
}

void TstRetailReturn::controlsApartOnceTheSaleLoads()
{
    QFETCH(QString, room);
    QFETCH(QString, clerk);
    QFETCH(bool, smallest);
    conn().exec(QStringLiteral("UPDATE StockList SET StockName = ? WHERE StockID = '01'"), {room});
    conn().exec(QStringLiteral("UPDATE Users SET UserName = ? WHERE UserID = '0002'"), {clerk});
    const QString no = sell();
    Msg::Script script;
    F w;
    // A 1024×768 screen leaves the window of the main window's work area.
    w.resize(smallest ? w.minimumSize() : QSize(1000, 620));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList opened;
    layoutFaults(&w, opened);
    QVERIFY2(opened.isEmpty(), qPrintable(opened.join('\n')));
    QVERIFY(loadSale(w, no));
    QCOMPARE(w.LblSaler->text(), clerk);
    QApplication::processEvents();
    QStringList loaded;
    layoutFaults(&w, loaded);
    QVERIFY2(loaded.isEmpty(), qPrintable(loaded.join('\n')));
}

void TstRetailReturn::quantityCell_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QStringList>("texts");
    const QString ask = QStringLiteral("退货数量为零，是否继续！　");
    QTest::newRow("one") << "1" << int(Msg::AnsYes) << "1.000" << QStringList{};
    QTest::newRow("zero, yes") << "0" << int(Msg::AnsYes) << "0.000" << QStringList{ask};
    QTest::newRow("negative, no") << "-1" << int(Msg::AnsNo) << "0.000" << QStringList{ask, QStringLiteral("退货数量")};
}

// A quantity of 0 or less asks; No keeps the editor open on the value.
void TstRetailReturn::quantityCell()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QString, cell);
    QFETCH(QStringList, texts);
    const QString no = sell();
    Msg::Script script;
    F w;
    w.show();
    QVERIFY(loadSale(w, no));
    script.answer(answer);
    typeCell(w, 1, F::ColQty, typed);
    QCOMPARE(w.grdData->textMatrix(1, F::ColQty), cell);
    const QStringList shown = script.texts();
    QCOMPARE(shown.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(shown[i].contains(texts[i]), qPrintable(shown[i]));
    if (answer == Msg::AnsYes) {
        QCOMPARE(w.grdData->col(), int(F::ColStock));
        QCOMPARE(w.txtTotalMoney->text(), typed == QLatin1String("1") ? QStringLiteral("9.00") : QStringLiteral("0.00"));
    } else {
        QVERIFY(w.mclsEdit->isInputting());
    }
    QVERIFY(script.violations().isEmpty());
}

// The same drug, batch and location on two lines is refused at the location.
void TstRetailReturn::sameLineRefused()
{
    const QString no = sell();
    Msg::Script script;
    F w;
    w.show();
    QVERIFY(loadSale(w, no));
    FlexGrid *g = w.grdData;
    g->setRows(4);
    for (int c = 1; c < F::ColCount; ++c)
        g->setTextMatrix(2, c, g->textMatrix(1, c));
    g->setTextMatrix(1, F::ColStock, QStringLiteral("01-一号柜"));
    g->setTextMatrix(2, F::ColStock, QStringLiteral("02-二号柜"));
    // The first line gives a box back: a line giving nothing clashes with none.
    g->setCellMoney(1, F::ColQty, m("1"), 2);
    typeCell(w, 2, F::ColStock, QStringLiteral("01-一号柜"));
    QVERIFY(!script.texts().isEmpty());
    QCOMPARE(g->textMatrix(2, F::ColStock), QStringLiteral("02-二号柜"));
    QVERIFY(w.mclsEdit->isInputting());
}

void TstRetailReturn::clerk_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("name");
    QTest::newRow("known") << "0002" << QStringList{} << "张三";
    QTest::newRow("unknown") << "X" << QStringList{QStringLiteral("没有编号为'X'的销售员，请重新输入。")} << "";
    QTest::newRow("quote found literally") << "0'" << QStringList{QStringLiteral("没有编号为'0''的销售员，请重新输入。")}
                                           << "";
}

void TstRetailReturn::clerk()
{
    QFETCH(QString, code);
    QFETCH(QStringList, texts);
    QFETCH(QString, name);
    Msg::Script script;
    F w;
    w.TxtTHsaler->setText(code);
    w.TxtTHsaler_Enter();
    QCOMPARE(script.texts(), texts);
    QCOMPARE(w.LblTHsaler->text(), name);
    QCOMPARE(w.TxtTHsaler->property("Tag").toString(), texts.isEmpty() ? QString() : code);
    // The same refused code again asks nothing.
    w.TxtTHsaler_Enter();
    QCOMPARE(script.texts(), texts);
}

void TstRetailReturn::stoppedMember()
{
    gHyConn().close();
    QVERIFY(gHyConn().open(m_store->db.values()));
    conn().exec(QStringLiteral("UPDATE HyInfo SET UsingFlag = '1' WHERE HyID = 'H001'"));
    Msg::Script script;
    F w;
    w.TxtHyCode->setText(QStringLiteral("H001"));
    w.TxtHyCode_Enter();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("此会员卡应经停用！")});
    QCOMPARE(w.LblHyJf->text(), QStringLiteral("会员积分："));
    QVERIFY(w.LblHyJf->property("Tag").toString().isEmpty());
}

void TstRetailReturn::confirmRefused_data()
{
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("gift");
    QTest::newRow("total 0") << "0" << "0" << "确定退货数据！！" << "0";
    QTest::newRow("paid below due") << "1" << "5" << "请确认付款金额！！" << "0";
    QTest::newRow("negative quantity") << "-1" << "0" << "确定退货数据！！" << "0";
    QTest::newRow("over-return") << "3" << "0" << "药品‘1001’最大可退货数量为2.000" << "0";
    QTest::newRow("gift the sale never gave") << "1" << "0" << "药品‘1001’最大可退赠数量为0.000" << "5";
}

// Nothing stored, the window as before: a new bill, no number, confirm enabled.
void TstRetailReturn::confirmRefused()
{
    QFETCH(QString, qty);
    QFETCH(QString, paid);
    QFETCH(QString, text);
    QFETCH(QString, gift);
    const QString no = sell();
    Msg::Script script;
    F w;
    QVERIFY(loadSale(w, no));
    fillLine(w, 1, qty.toLatin1().constData());
    w.grdData->setTextMatrix(1, F::ColGift, gift);
    if (qty == QLatin1String("-1")) {
        // A negative line beside a good one: the total is not 0.
        FlexGrid *g = w.grdData;
        g->setRows(4);
        for (int c = 1; c < F::ColCount; ++c)
            g->setTextMatrix(2, c, g->textMatrix(1, c));
        g->setTextMatrix(2, F::ColStock, QStringLiteral("02-二号柜"));
        g->setTextMatrix(2, F::ColQty, QStringLiteral("2"));
        w.CalcLineMoney(2);
        w.SumReturnMoney();
        text = QStringLiteral("退货数量不能小于0！！");
    }
    w.txtPayMoney->setText(paid);
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{text});
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(returnCount(), 0);
    QCOMPARE(w.state(), 8);
    QCOMPARE(w.cmdNew->property("Tag").toString(), QStringLiteral("NEW"));
    QVERIFY(w.txtFormNo->text().isEmpty());
    QVERIFY(w.cmdCheck->isEnabled());
    QVERIFY(!conn().inTransaction());
    QCOMPARE(RetailFixture::boxesOf(conn(), QStringLiteral("01"), QStringLiteral("1001"), QStringLiteral("B1")), m("8"));
}

void TstRetailReturn::goodReturnStoresAndBooks_data()
{
    QTest::addColumn<bool>("inStore");
    QTest::newRow("member in this store's database") << true;
    QTest::newRow("member in another database") << false;
}

// Header and non-zero lines written, the goods back in the line's room, the
// sale line's returned quantity raised, checked, the member's points reversed
// once.
void TstRetailReturn::goodReturnStoresAndBooks()
{
    QFETCH(bool, inStore);
    if (conn().exec(QStringLiteral("UPDATE FdInfo SET FdType = ?, localflag = 1 WHERE FdID = '1000'"), {inStore ? 1 : 0}) == 0)
        conn().exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', '总店', ?, 1)"),
                    {inStore ? 1 : 0});
    gHyConn().close();
    QVERIFY(gHyConn().open(m_store->db.values()));
    const QString no = sell("3", QStringLiteral("H001"));
    const Money pointsBefore = stored(QStringLiteral("SELECT HyJf FROM HyInfo WHERE HyID = 'H001'"));
    Msg::Script script;
    F w;
    QVERIFY(loadSale(w, no));
    // The sale's member comes with the sale.
    QCOMPARE(w.TxtHyCode->text(), QStringLiteral("H001-李四"));
    // A second line of 0 stays unwritten; it still needs room and clerk.
    FlexGrid *g = w.grdData;
    g->setRows(4);
    for (int c = 1; c < F::ColCount; ++c)
        g->setTextMatrix(2, c, g->textMatrix(1, c));
    fillLine(w, 2, "0");
    g->setTextMatrix(2, F::ColStock, QStringLiteral("02-二号柜"));
    fillLine(w, 1, "2");
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("18.00"));
    w.txtPayMoney->setText(QStringLiteral("20"));
    w.cmdCheck->click();
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QCOMPARE(w.state(), 4);
    QVERIFY(!w.imgCheck->isHidden());
    QVERIFY(!conn().inTransaction());
    const QString ret = w.txtFormNo->text();
    QVERIFY(ret.startsWith(QStringLiteral("ST")));
    const QVariantList key{ret};
    QCOMPARE(stored(QStringLiteral("SELECT THMoney FROM SaleTHForm WHERE SaleTHFormNo = ?"), key), m("18"));
    QCOMPARE(stored(QStringLiteral("SELECT PayMoney FROM SaleTHForm WHERE SaleTHFormNo = ?"), key), m("20"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Checkerout FROM SaleTHForm WHERE SaleTHFormNo = ?"), key).toString(),
             QStringLiteral("1"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Hyid FROM SaleTHForm WHERE SaleTHFormNo = ?"), key).toString(),
             QStringLiteral("H001"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SaleTHFormDetail WHERE SaleTHFormNo = ?"), key).toInt(), 1);
    QCOMPARE(stored(QStringLiteral("SELECT CostPrice FROM SaleTHFormDetail WHERE SaleTHFormNo = ?"), key), m("8"));
    QCOMPARE(RetailFixture::boxesOf(conn(), QStringLiteral("01"), QStringLiteral("1001"), QStringLiteral("B1")), m("9"));
    QCOMPARE(stored(QStringLiteral("SELECT THQuan FROM SaleFormDetail WHERE SaleFormNo = ?"), {no}), m("2"));
    QCOMPARE(stored(QStringLiteral("SELECT HyJf FROM HyInfo WHERE HyID = 'H001'")) < pointsBefore, true);
    const Money pointsAfter = stored(QStringLiteral("SELECT HyJf FROM HyInfo WHERE HyID = 'H001'"));
    // New starts the next bill; nothing is booked twice.
    w.cmdNew->click();
    QCOMPARE(w.state(), 1);
    QCOMPARE(w.txtSaleFormNo->text(), QStringLiteral("SF"));
    QCOMPARE(stored(QStringLiteral("SELECT HyJf FROM HyInfo WHERE HyID = 'H001'")), pointsAfter);
}

// Two counters return the last unit: the window's check refuses, nothing of
// its bill is stored, and the window is as before.
void TstRetailReturn::raceLostInTheCheck()
{
    const QString no = sell("1");
    Msg::Script script;
    RacingWindow w;
    QVERIFY(loadSale(w, no));
    fillLine(w, 1, "1");
    w.saleNo = no;
    w.cmdCheck->click();
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts().last(), QStringLiteral("复核单据时，数据存储失败！！"));
    QCOMPARE(returnCount(), 1);
    QCOMPARE(stored(QStringLiteral("SELECT THQuan FROM SaleFormDetail WHERE SaleFormNo = ?"), {no}), m("1"));
    QCOMPARE(RetailFixture::boxesOf(conn(), QStringLiteral("01"), QStringLiteral("1001"), QStringLiteral("B1")), m("10"));
    QCOMPARE(w.cmdNew->property("Tag").toString(), QStringLiteral("NEW"));
    QVERIFY(w.txtFormNo->text().isEmpty());
    QVERIFY(w.cmdCheck->isEnabled());
    QVERIFY(w.imgCheck->isHidden());
    QVERIFY(!conn().inTransaction());
}

void TstRetailReturn::refundsBoundBySale_data()
{
    QTest::addColumn<QString>("sold");        // one sale line
    QTest::addColumn<QStringList>("returns"); // one window return each: qty[@typed price]
    QTest::addColumn<QStringList>("refunds"); // the amount due back of each
    QTest::newRow("typed price above the net price") << "1001 HE 1 10 90 01" << QStringList{"1@500"} << QStringList{"9.00"};
    QTest::newRow("typed price below the net price") << "1001 HE 2 10 100 01" << QStringList{"1@8"} << QStringList{"8.00"};
    QTest::newRow("whole line at a net price of four places") << "1001 HE 3 9.99 85 01" << QStringList{"3"}
                                                              << QStringList{"25.47"};
    QTest::newRow("a line returned in two parts") << "1001 PI 4 1.6152 100 01" << QStringList{"1", "3"}
                                                  << QStringList{"1.62", "4.84"};
}

// A line's refunds never add up to more than it took in; a whole line
// returned refunds exactly its amount. The window asks what is stored.
void TstRetailReturn::refundsBoundBySale()
{
    QFETCH(QString, sold);
    QFETCH(QStringList, returns);
    QFETCH(QStringList, refunds);
    const QString no = sellLines({sold});
    QVERIFY(!no.isEmpty());
    const Money took = stored(QStringLiteral("SELECT SUM(Amount) FROM SaleFormDetail WHERE SaleFormNo = ?"), {no});
    Money total;
    for (int i = 0; i < returns.size(); ++i) {
        QStringList texts;
        QCOMPARE(returnInWindow(no, 1, returns[i], &texts), refunds[i]);
        QCOMPARE(texts, QStringList{QStringLiteral("单据保存成功！！")});
        total += m(refunds[i].toLatin1().constData());
        QCOMPARE(refunded(no), total);
    }
    QVERIFY(total <= took);
    if (returns.size() > 1)
        QCOMPARE(total, took);
}

void TstRetailReturn::returnSpreadOverSaleLines_data()
{
    QTest::addColumn<QStringList>("sold");
    QTest::addColumn<QStringList>("returns");   // row:qty, one window return each
    QTest::addColumn<QString>("medi");
    QTest::addColumn<QString>("returned");      // THQuan of the sale lines afterwards
    QTest::addColumn<QString>("refund");        // refunded in all
    QTest::newRow("one batch sold from two rooms") << QStringList{"1002 PI 1 1 100 02", "1002 PI 2 1 100 01"}
                                                   << QStringList{"2:2"} << "1002" << "1|1" << "2";
    QTest::newRow("the rest of two lines after a first return")
        << QStringList{"1001 HE 4 10 100 01", "1001 HE 1 10 100 01"} << QStringList{"1:1", "1:4"} << "1001" << "4|1"
        << "50";
}

// A return line is spread over the open sale lines of its drug and batch.
void TstRetailReturn::returnSpreadOverSaleLines()
{
    QFETCH(QStringList, sold);
    QFETCH(QStringList, returns);
    QFETCH(QString, medi);
    QFETCH(QString, returned);
    QFETCH(QString, refund);
    const QString no = sellLines(sold);
    QVERIFY(!no.isEmpty());
    for (const QString &r : returns) {
        QStringList texts;
        returnInWindow(no, r.section(QLatin1Char(':'), 0, 0).toInt(), r.section(QLatin1Char(':'), 1), &texts);
        QCOMPARE(texts, QStringList{QStringLiteral("单据保存成功！！")});
    }
    const RowSet rs = conn().query(QStringLiteral("SELECT THQuan FROM SaleFormDetail WHERE SaleFormNo = ? AND MediID = ? "
                                                  "ORDER BY DetailID"),
                                   {no, medi});
    QStringList got;
    for (int i = 0; i < rs.count(); ++i)
        got << Money::fromStored(rs.value(i, 0)).toPlainString();
    QCOMPARE(got.join(QLatin1Char('|')), returned);
    QCOMPARE(refunded(no), m(refund.toLatin1().constData()));
}

// Loading a sale shows its member; another member is refused in the window
// and by the return's writer, and a sale without a member books none.
void TstRetailReturn::memberOfTheSale()
{
    gHyConn().close();
    QVERIFY(gHyConn().open(m_store->db.values()));
    conn().exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, HyXfMoney, HyJf, UsingFlag) VALUES ('H002', '赵六', 0, 0, '0')"));
    const QString no = sell("2", QStringLiteral("H001"));
    Msg::Script script;
    F w;
    QVERIFY(loadSale(w, no));
    QCOMPARE(w.TxtHyCode->text(), QStringLiteral("H001-李四"));
    w.TxtHyCode->setText(QStringLiteral("H002"));
    w.TxtHyCode_Enter();
    const QString refused = QStringLiteral("销售单[%1]的会员是[H001]，不能退给会员[H002]！").arg(no);
    QCOMPARE(script.texts(), QStringList{refused});
    QCOMPARE(w.TxtHyCode->text(), QStringLiteral("H001-李四"));

    // The database road refuses it too, and keeps the sale's member when none is given.
    RetailReturn::Header h;
    h.saleFormNo = no;
    h.userId = QStringLiteral("0001");
    h.stockId = QStringLiteral("01");
    h.hyId = QStringLiteral("H002");
    RetailReturn::Line l;
    l.mediId = QStringLiteral("1001");
    l.batchNo = QStringLiteral("B1");
    l.unitId = QStringLiteral("HE");
    l.thPrice = m("9");
    l.quantity = m("1");
    l.stockId = QStringLiteral("01");
    RetailReturn::Result r = RetailReturn::confirmReturn(conn(), h, {l}, RetailReturn::Steps{});
    QCOMPARE(int(r.outcome), int(RetailReturn::Outcome::SaveFailed));
    QCOMPARE(r.error, refused);
    h.formNo.clear();
    h.hyId.clear();
    r = RetailReturn::confirmReturn(conn(), h, {l}, RetailReturn::Steps{});
    QCOMPARE(int(r.outcome), int(RetailReturn::Outcome::Checked));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Hyid FROM SaleTHForm WHERE SaleTHFormNo = ?"), {r.formNo}).toString(),
             QStringLiteral("H001"));

    const QString plain = sell("1");
    h = RetailReturn::Header();
    h.saleFormNo = plain;
    h.userId = QStringLiteral("0001");
    h.stockId = QStringLiteral("01");
    h.hyId = QStringLiteral("H001");
    r = RetailReturn::confirmReturn(conn(), h, {l}, RetailReturn::Steps{});
    QCOMPARE(int(r.outcome), int(RetailReturn::Outcome::SaveFailed));
    QCOMPARE(r.error, QStringLiteral("销售单[%1]没有会员，不能退给会员[H001]！").arg(plain));
}

// At 10.00 a point a 15.00 sale earns 1 point; its two returns of 7.50 take
// it back between them, and no more.
void TstRetailReturn::pointsOfReturnsTogether()
{
    if (conn().exec(QStringLiteral("UPDATE FdInfo SET FdType = 1, localflag = 1 WHERE FdID = '1000'")) == 0)
        conn().exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', '总店', 1, 1)"));
    if (conn().exec(QStringLiteral("UPDATE SysPara SET Value = 10 WHERE name = 'HYJFChange'")) == 0)
        conn().exec(QStringLiteral("INSERT INTO SysPara (name, Value) VALUES ('HYJFChange', 10)"));
    auto points = [] { return stored(QStringLiteral("SELECT HyJf FROM HyInfo WHERE HyID = 'H001'")); };
    const Money before = points();
    const QString no = sellLines({QStringLiteral("1001 HE 2 7.5 100 01")}, QStringLiteral("H001"), "15");
    QCOMPARE(points(), before + m("1"));
    QCOMPARE(returnInWindow(no, 1, QStringLiteral("1")), QStringLiteral("7.50"));
    QCOMPARE(points(), before);
    QCOMPARE(returnInWindow(no, 1, QStringLiteral("1")), QStringLiteral("7.50"));
    QCOMPARE(points(), before);
    QCOMPARE(stored(QStringLiteral("SELECT HyXfMoney FROM HyInfo WHERE HyID = 'H001'")), m("100"));
}

// New on a changed bill: Yes saves, Yes checks in a transaction of its own.
void TstRetailReturn::saveFirstOnNew()
{
    const QString no = sell("2");
    Msg::Script script;
    script.answer(Msg::AnsYes).answer(Msg::AnsYes);
    F w;
    QVERIFY(loadSale(w, no));
    fillLine(w, 1, "1");
    w.cmdNew->click();
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("新建前是否保存单据？"), QStringLiteral("单据保存成功，是否复核！！"),
                                          QStringLiteral("单据复核成功！！")}));
    QCOMPARE(returnCount(), 1);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Checkerout FROM SaleTHForm")).toString(), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("SELECT THQuan FROM SaleFormDetail WHERE SaleFormNo = ?"), {no}), m("1"));
    QCOMPARE(w.state(), 1);
    QCOMPARE(w.txtSaleFormNo->text(), QStringLiteral("SF"));
    QVERIFY(!conn().inTransaction());
}

// The return bill on paper: grouped by the room taking the lines, the
// quantity and amounts negative.
void TstRetailReturn::returnBillPdf()
{
    const QString no = sell("3");
    const RetailReturn::Result r = returnElsewhere(no, "2", QStringLiteral("02"));
    QCOMPARE(int(r.outcome), int(RetailReturn::Outcome::Checked));
    const QString pdf = m_dir->filePath(QStringLiteral("return.pdf"));
    SaleTHPrint::setOutput([&](const Rpt::Report &rep, bool) {
        QString error;
        QVERIFY2(Rpt::exportPdf(rep, pdf, &error), qPrintable(error));
    });
    Msg::Script script;
    F w;
    w.PrintSaleTH(r.formNo, false);
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('|')));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("退货单号：") + r.formNo), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("二号柜")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("操作员：0001")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("退货员：0002")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("-2")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("-18.00")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("市保金额:")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("零售药品退货单")), qPrintable(text));
}

// The return bill previewed (PrePrint), a window of its own: once the preview
// closes, the cursor is on 新建(&N).
void TstRetailReturn::closingThePreviewFocusesNew()
{
    const QString no = sell("3");
    const RetailReturn::Result r = returnElsewhere(no, "2", QStringLiteral("02"));
    QCOMPARE(int(r.outcome), int(RetailReturn::Outcome::Checked));
    gStation.PrePrint = 1;
    Msg::Script script;
    F w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.cmdNew->isEnabled());
    w.PrintSaleTH(r.formNo, false);
    QPrintPreviewDialog *preview = nullptr;
    QTRY_VERIFY([&] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QPrintPreviewDialog *>(t); d && d->isVisible())
                preview = d;
        return preview != nullptr;
    }());
    QVERIFY(w.focusWidget() != w.cmdNew);
    preview->reject();
    QTRY_COMPARE(w.focusWidget(), w.cmdNew);
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('|')));
}

// "=" copies the amount due into the paid box; Esc closes, but not while a
// cell editor is open; the drawer button opens the drawer when QXGL is 1.
void TstRetailReturn::keys()
{
    const QString port = m_dir->filePath(QStringLiteral("drawer.bin"));
    gStation.LPT = QStringLiteral("TRUE");
    gStation.USB = QStringLiteral("FALSE");
    gStation.DKNAME = port;
    gStation.QXGL = QStringLiteral("1");
    const QString no = sell("2");
    Msg::Script script;
    script.answer(Msg::AnsNo);
    F w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(loadSale(w, no));
    fillLine(w, 1, "1");
    QTest::keyClick(w.TxtTHsaler, Qt::Key_Equal);
    QCOMPARE(w.txtPayMoney->text(), QStringLiteral("9.00"));
    w.CmdOpenQx->click();
    QVERIFY(readAll(port).contains(QByteArray::fromHex("1b70")));
    w.grdData->setRow(1);
    w.grdData->setCol(F::ColQty);
    w.grdData->setFocus();
    QTest::keyClicks(w.grdData, QStringLiteral("2"));
    QVERIFY(w.Editing);
    QTest::keyClick(w.txtInput1, Qt::Key_Escape);
    QVERIFY(w.isVisible());
    w.Editing = false;
    QTest::keyClick(w.grdData, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据已经改变,退出前是否保存单据？")});
    QCOMPARE(returnCount(), 0);
}

// Enter in the sale number box holding only "SF" puts the cursor on the
// sale browser's button "…"; Enter there opens the browser, as on any
// focused button, and the button shows its focus mark.
void TstRetailReturn::enterOnTheSaleBrowserButton()
{
    Msg::Script script;
    F w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.txtSaleFormNo->setFocus();
    w.txtSaleFormNo->setText(QStringLiteral("SF"));
    QTest::keyClick(w.txtSaleFormNo, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.cmdBrowSaleOrder));
    QStyleOptionToolButton opt;
    opt.initFrom(w.cmdBrowSaleOrder);
    QVERIFY(opt.state & QStyle::State_HasFocus);
    QVERIFY(opt.state & QStyle::State_KeyboardFocusChange);
    bool shown = false;
    RetailBrowser::onShown = [&](RetailBrowser &b) {
        shown = true;
        b.reject();
    };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(shown);
    QVERIFY(script.shown().isEmpty());
}

// Sell 2 at 10.000 less 10 %; the return window takes 1 back at 9.00 through
// the cashier's keys, prints the receipt, and a second return of 2 is refused.
void TstRetailReturn::counterWalk()
{
    const QString port = m_dir->filePath(QStringLiteral("port.bin"));
    gStation.RetailPrint = true;
    gStation.SalePrint = 1;
    gStation.LPT = QStringLiteral("TRUE");
    gStation.USB = QStringLiteral("FALSE");
    gStation.DKNAME = port;
    gStation.QXGL = QStringLiteral("0");
    const QString no = sell("2");
    QCOMPARE(stored(QStringLiteral("SELECT TotalMoney FROM SaleForm WHERE SaleFormNo = ?"), {no}), m("18"));
    Msg::Script script;
    F w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.txtSaleFormNo->setFocus();
    w.txtSaleFormNo->selectAll();
    QTest::keyClicks(w.txtSaleFormNo, no);
    // Leaving the box loads the sale.
    w.TxtTHsaler->setFocus();
    QCOMPARE(w.txtSaleFormNo->text(), no);
    QCOMPARE(w.grdData->textMatrix(1, F::ColPrice), QStringLiteral("9.000"));
    QCOMPARE(w.grdData->textMatrix(1, F::ColQty), QStringLiteral("0.000"));
    typeCell(w, 1, F::ColQty, QStringLiteral("1"));
    typeCell(w, 1, F::ColStock, QStringLiteral("01-一号柜"));
    typeCell(w, 1, F::ColSaler, QStringLiteral("0002-张三"));
    QCOMPARE(w.grdData->textMatrix(1, F::ColSaler), QStringLiteral("0002-张三"));
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("9.00"));
    QCOMPARE(w.txtPayMoney->text(), QStringLiteral("0.00"));
    w.cmdCheck->click();
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QCOMPARE(w.txtPayMoney->text(), QStringLiteral("9.00"));
    QVERIFY(!w.imgCheck->isHidden());
    const QString ret = w.txtFormNo->text();
    QVERIFY(ret.startsWith(QStringLiteral("ST")));
    QCOMPARE(stored(QStringLiteral("SELECT THMoney FROM SaleTHForm WHERE SaleTHFormNo = ?"), {ret}), m("9"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Checkerout FROM SaleTHForm WHERE SaleTHFormNo = ?"), {ret}).toString(),
             QStringLiteral("1"));
    QCOMPARE(RetailFixture::boxesOf(conn(), QStringLiteral("01"), QStringLiteral("1001"), QStringLiteral("B1")), m("9"));
    QCOMPARE(stored(QStringLiteral("SELECT THQuan FROM SaleFormDetail WHERE SaleFormNo = ?"), {no}), m("1"));
    QVERIFY(readAll(port).contains(Gbk::encode(QStringLiteral("退  货  凭  据"))));

    // 浏览(&B) prints the chosen return again.
    QFile::remove(port);
    RetailBrowser::onShown = [&](RetailBrowser &b) {
        auto &s = static_cast<FrmSaleTHBrow &>(b);
        QVERIFY(s.cmdOk->isHidden());
        QVERIFY(b.selectNode(QStringLiteral("A") + ret));
        s.cmdPrint->click();
    };
    w.cmdBrow->click();
    QCOMPARE(w.PrintFormNo, ret);
    QVERIFY(readAll(port).contains(Gbk::encode(QStringLiteral("退  货  凭  据"))));

    // A second return of 2 from that sale, picked in the sale browser, is
    // refused in the window.
    script.clear();
    w.cmdNew->click();
    bool printHidden = false;
    RetailBrowser::onShown = [&](RetailBrowser &b) {
        auto &s = static_cast<frmretailbrow &>(b);
        printHidden = s.cmdprint->isHidden();
        QVERIFY(b.selectNode(QStringLiteral("A") + no));
        s.cmdOk->click();
    };
    w.cmdBrowSaleOrder->click();
    QVERIFY(printHidden);
    QCOMPARE(w.txtSaleFormNo->text(), no);
    fillLine(w, 1, "2");
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("药品‘1001’最大可退货数量为1.000")});
    QCOMPARE(returnCount(), 1);
    QVERIFY(w.cmdCheck->isEnabled());
}

void TstRetailReturn::partialReturn_data()
{
    QTest::addColumn<QString>("second");   // the drug of the sale's second line
    QTest::newRow("another drug") << "1002";
    QTest::newRow("the same drug and batch again") << "1001";
}

// A sale of 2 盒 of 1001 and 1 盒 of the second drug; one box of the first
// line comes back by the keys alone. The untouched line holds nothing up (not
// even when it names the same drug, batch and room) and is not written; the
// box goes back into the station's return room.
void TstRetailReturn::partialReturn()
{
    QFETCH(QString, second);
    gStation.RetailTHStock = QStringLiteral("02-二号柜");
    RetailSale::Header h;
    h.totalMoney = m("30");
    h.payMoney = h.totalMoney;
    h.discountRate = m("100");
    h.userId = QStringLiteral("0001");
    h.salerId = QStringLiteral("0002");
    h.stockId = QStringLiteral("01");
    h.saleTime = QDateTime::currentDateTime();
    h.saleType = QStringLiteral("0");
    QVector<RetailSale::Line> lines;
    for (const QString &medi : {QStringLiteral("1001"), second}) {
        RetailSale::Line l;
        l.mediId = medi;
        l.batchNo = QStringLiteral("B1");
        l.unitId = QStringLiteral("HE");
        l.costPrice = m("8");
        l.salePrice = m("10");
        l.quantity = lines.isEmpty() ? m("2") : m("1");
        l.discountRate = m("100");
        l.stockId = QStringLiteral("01");
        l.salerId = QStringLiteral("0002");
        lines.append(l);
    }
    const RetailSale::Result sale = RetailSale::confirmSale(conn(), h, lines, RetailSale::Steps());
    QCOMPARE(int(sale.outcome), int(RetailSale::Outcome::Checked));
    const Money before02 = RetailFixture::boxesOf(conn(), QStringLiteral("02"), QStringLiteral("1001"), QStringLiteral("B1"));
    Msg::Script script;
    F w;
    w.resize(1024, 768);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.txtSaleFormNo->setFocus();
    w.txtSaleFormNo->selectAll();
    QTest::keyClicks(w.txtSaleFormNo, sale.formNo);
    QTest::keyClick(w.txtSaleFormNo, Qt::Key_Tab);
    QCOMPARE(w.grdData->rows() - 2, 2);
    for (int r : {1, 2})
        QCOMPARE(w.grdData->textMatrix(r, F::ColStock), QStringLiteral("02-二号柜"));
    // Quantity 1 on line 1, the room as it stands, the clerk.
    w.grdData->setRow(1);
    w.grdData->setCol(F::ColQty);
    w.grdData->setFocus();
    QTest::keyClick(w.grdData, Qt::Key_1);
    QTest::keyClick(w.txtInput1, Qt::Key_Return);
    QCOMPARE(w.grdData->col(), int(F::ColStock));
    QTest::keyClick(w.grdData, Qt::Key_Return);
    QTest::keyClick(w.cboInput1, Qt::Key_Return);
    QCOMPARE(w.grdData->col(), int(F::ColSaler));
    QTest::keyClick(w.grdData, Qt::Key_Return);
    const int clerk = w.cboInput1->findText(QStringLiteral("0002"), Qt::MatchStartsWith);
    QVERIFY(clerk >= 0);
    w.cboInput1->setCurrentIndex(clerk);
    QTest::keyClick(w.cboInput1, Qt::Key_Return);
    QCOMPARE(w.grdData->textMatrix(1, F::ColSaler), QStringLiteral("0002-张三"));
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("10.00"));
    w.cmdCheck->setFocus();
    QTest::keyClick(w.cmdCheck, Qt::Key_Return);
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    const QString ret = w.txtFormNo->text();
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SaleTHFormDetail WHERE SaleTHFormNo = ?"), {ret}).toInt(), 1);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT THStockID FROM SaleTHFormDetail WHERE SaleTHFormNo = ?"), {ret})
                 .toString().trimmed(),
             QStringLiteral("02"));
    QCOMPARE(stored(QStringLiteral("SELECT THMoney FROM SaleTHForm WHERE SaleTHFormNo = ?"), {ret}), m("10"));
    QCOMPARE(RetailFixture::boxesOf(conn(), QStringLiteral("02"), QStringLiteral("1001"), QStringLiteral("B1")),
             before02 + m("1"));
    if (second == QLatin1String("1001")) {
        QCOMPARE(stored(QStringLiteral("SELECT SUM(THQuan) FROM SaleFormDetail WHERE SaleFormNo = ?"), {sale.formNo}),
                 m("1"));
        return;
    }
    QCOMPARE(stored(QStringLiteral("SELECT THQuan FROM SaleFormDetail WHERE SaleFormNo = ? AND MediID = '1001'"),
                    {sale.formNo}),
             m("1"));
    QCOMPARE(stored(QStringLiteral("SELECT THQuan FROM SaleFormDetail WHERE SaleFormNo = ? AND MediID = '1002'"),
                    {sale.formNo}),
             m("0"));
}

QTEST_MAIN(TstRetailReturn)
#include "tst_retail_return.moc"
