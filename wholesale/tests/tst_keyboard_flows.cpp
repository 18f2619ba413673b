// The wholesale bills typed as a clerk types them on the demo store, on a
// 1024×768 screen, with keys alone: every key goes to whatever holds the
// focus, so each Enter must leave the cursor where the next value belongs.
// A sale, an order, a gift bill, a settlement and a return, each saved and
// checked, every value in its cell and in the database.
#include "CounterScreen.h"
#include "DataEnv.h"
#include "DemoStore.h"
#include "FlexGrid.h"
#include "FrmZpZc.h"
#include "Globals.h"
#include "MessageService.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmBSJKForm.h"
#include "frmBSOrderForm.h"
#include "frmBSTH.h"
#include "frmBatchSaleForm.h"
#include "frmSelHelpWord.h"
#include "modFunction.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryFile>
#include <QtTest>
#include <memory>

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Where the clerk's cursor is must be seen: the grid's current cell wholly
// in view, and an open cell editor lying over the grid.
void cursorInView(QWidget *window, const QString &after)
{
    auto *g = window->findChild<FlexGrid *>(QStringLiteral("grdData"));
    QWidget *focus = QApplication::focusWidget();
    if (!g || !focus || focus->window() != window)
        return;
    if (focus == g)
        QVERIFY2(g->colIsVisible(g->col()), qPrintable(QStringLiteral("current column out of view after ") + after));
    for (const char *name : {"txtInput1", "cboInput1"}) {
        auto *editor = window->findChild<QWidget *>(QLatin1String(name));
        if (!editor || !editor->isVisible())
            continue;
        const QRect grid(g->viewport()->mapTo(window, QPoint(0, 0)), g->viewport()->size());
        const QRect box(editor->mapTo(window, QPoint(0, 0)), editor->size());
        // The combo editor stands a few pixels out, as its frame does.
        QVERIFY2(grid.adjusted(-4, -4, 4, 4).contains(box.topLeft()),
                 qPrintable(QStringLiteral("editor outside the grid after ") + after));
    }
}

// Keys to the focused control, one by one: plain characters, and {Enter},
// {Down}, {Tab}, {Backtab} (Shift+Tab) and {Alt+X} for those keys.
void typeKeys(const QString &keys)
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus, qPrintable(QStringLiteral("nothing has the focus before ") + keys.mid(i)));
        if (keys.at(i) == QLatin1Char('{')) {
            const qsizetype end = keys.indexOf(QLatin1Char('}'), i);
            const QString name = keys.mid(i + 1, end - i - 1);
            i = end;
            if (name == QLatin1String("Enter"))
                QTest::keyClick(focus, Qt::Key_Return);
            else if (name == QLatin1String("Down"))
                QTest::keyClick(focus, Qt::Key_Down);
            else if (name == QLatin1String("Tab"))
                QTest::keyClick(focus, Qt::Key_Tab);
            else if (name == QLatin1String("Backtab"))
                QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
            else if (name.startsWith(QLatin1String("Alt+")))
                QTest::keyClick(focus, Qt::Key(Qt::Key_A + (name.at(4).unicode() - 'A')), Qt::AltModifier);
            else
                QFAIL(qPrintable(QStringLiteral("unknown key ") + name));
        } else {
            QTest::keyClick(focus, keys.at(i).toLatin1());
        }
        if (QWidget *now = QApplication::focusWidget())
            cursorInView(now->window(), keys.left(i + 1));
        if (QTest::currentTestFailed())
            return;
    }
}

// The grid column whose header is `caption`.
int column(FlexGrid *g, const QString &caption)
{
    for (int c = 0; c < g->cols(); ++c)
        if (g->textMatrix(0, c) == caption && g->colWidth(c) > 0)
            return c;
    return -1;
}

// Demo values the flows name: %client%, %drug%, %gift%, %sale%, %price1%.
struct Demo {
    QString client;
    QString drug;
    QString gift;
    QString sale;
    QString price1;   // the drug's level-1 price in its default unit (康泰诊所's level)
    QString fill(QString text) const
    {
        return text.replace(QStringLiteral("%client%"), client)
            .replace(QStringLiteral("%price1%"), price1)
            .replace(QStringLiteral("%drug%"), drug)
            .replace(QStringLiteral("%gift%"), gift)
            .replace(QStringLiteral("%sale%"), sale);
    }
};

std::unique_ptr<BillWindow> makeWindow(const QString &name);

// The window shown as small as it goes, as beside the navigator in the main
// window's work area.
std::unique_ptr<BillWindow> openSmallest(const QString &name)
{
    std::unique_ptr<BillWindow> w = makeWindow(name);
    if (!w)
        return w;
    w->show();
    w->resize(w->minimumSize());
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

std::unique_ptr<BillWindow> makeWindow(const QString &name)
{
    if (name == QLatin1String("frmBatchSaleForm"))
        return std::make_unique<frmBatchSaleForm>();
    if (name == QLatin1String("frmBSOrderForm"))
        return std::make_unique<frmBSOrderForm>();
    if (name == QLatin1String("FrmZpZc"))
        return std::make_unique<FrmZpZc>();
    if (name == QLatin1String("frmBSJKForm"))
        return std::make_unique<frmBSJKForm>();
    if (name == QLatin1String("frmBSTH"))
        return std::make_unique<frmBSTH>();
    return nullptr;
}
}

class TestKeyboardFlows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void flow_data();
    void flow();
    void settlementClientTyped_data();
    void settlementClientTyped();
    void orderStopsAtAnUnpricedCell();
    void returnSaleNumberBeforeClient_data();
    void returnSaleNumberBeforeClient();
    void pickerShowsClientPrice_data();
    void pickerShowsClientPrice();
    void billNumbersShowWhole_data();
    void billNumbersShowWhole();
    void titleAndStampInFreeSpace_data() { billNumbersShowWhole_data(); }
    void titleAndStampInFreeSpace();

private:
    std::unique_ptr<TestStore> m_store;
    Demo m_demo;
};

void TestKeyboardFlows::init()
{
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("演示药房");
    gSysPara.BsSaleStockType = 3;
    m_store = std::make_unique<TestStore>();
    Connection &c = m_store->conn();
    QVERIFY(DemoStore::seed(c));
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    gCurUser.RightIndex = c.scalar(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = '0001'")).toString();
    m_demo.client = c.scalar(QStringLiteral("SELECT ClientID FROM Client WHERE ClientName = '康泰诊所'")).toString().trimmed();
    // A drug sold by batch with wholesale stock, and one in the gift stock.
    m_demo.drug = c.scalar(QStringLiteral("SELECT S.MediID FROM Stock S INNER JOIN MediInfo M ON M.MediID = S.MediID "
                                          "INNER JOIN StockList L ON L.StockID = S.StockID "
                                          "WHERE M.BatchSale = 1 AND M.IsBind = 0 AND S.MinConvert > 0 "
                                          "ORDER BY S.MediID LIMIT 1"))
                       .toString()
                       .trimmed();
    m_demo.gift = c.scalar(QStringLiteral("SELECT Z.MediID FROM StockZp Z INNER JOIN MediInfo M ON M.MediID = Z.MediID "
                                          "WHERE M.IsBind = 0 AND Z.MinConvert > 0 ORDER BY Z.MediID LIMIT 1"))
                      .toString()
                      .trimmed();
    m_demo.sale = c.scalar(QStringLiteral("SELECT BSFormNO FROM BSForm WHERE ClientID = ? AND CheckerID <> '' ORDER BY BSFormNO"),
                           {m_demo.client})
                      .toString()
                      .trimmed();
    m_demo.price1 = Money::fromStored(c.scalar(QStringLiteral("SELECT P.BatchPrice1 FROM MediPriceInfo P INNER JOIN MediInfo M "
                                                              "ON M.MediID = P.MediID AND M.DefaultUnit = P.UnitID "
                                                              "WHERE M.MediID = ?"),
                                               {m_demo.drug}))
                        .toString(3);
    QVERIFY(!m_demo.client.isEmpty() && !m_demo.drug.isEmpty() && !m_demo.gift.isEmpty() && !m_demo.sale.isEmpty());
    // The drug picker takes its current row on Enter, as the clerk presses it.
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) {
        QVERIFY(p.Hflx->rows() > 1);
        p.Hflx->setFocus();
        QTest::keyClick(p.Hflx, Qt::Key_Return);
    };
}

void TestKeyboardFlows::cleanup()
{
    frmSelHelpWord::onShown = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
}

void TestKeyboardFlows::flow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("keys");
    // "row/caption=text" of the grid after the keys.
    QTest::addColumn<QStringList>("cells");
    // Line values as stored: a statement over the saved bill (its number bound).
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("storedValue");

    // Client, salesperson, cash, memo; the drug and its picker row; the
    // batch and unit the picker gave pass with Enter; 5 is the quantity, the
    // client's price passes; Enter on the empty line goes to Save.
    QTest::newRow("wholesale sale")
        << "frmBatchSaleForm" << "%client%{Enter}0001{Enter}{Enter}{Enter}%drug%{Enter}{Enter}{Enter}5{Enter}{Enter}{Alt+S}"
        << QStringList{"1/数量=5.000", "1/批发价=%price1%", "2/药品编码="}
        << "SELECT Quantity FROM BSFormDetail WHERE BSFormNO = ?" << "5";
    // The order takes its lines as the sale does: unit, quantity, price.
    QTest::newRow("wholesale order")
        << "frmBSOrderForm" << "%client%{Enter}{Enter}%drug%{Enter}{Enter}3{Enter}{Enter}{Alt+S}"
        << QStringList{"1/数量=3.000", "1/订货单价=%price1%", "2/药品编码="}
        << "SELECT OrderQuan FROM BSOrderFormDetail WHERE BSOrderFormNO = ?" << "3";
    // Salesperson, own use, memo; the gift drug, its batch and unit pass.
    QTest::newRow("gift bill")
        << "FrmZpZc" << "0001{Enter}{Enter}{Enter}%gift%{Enter}{Enter}{Enter}2{Enter}{Alt+S}"
        << QStringList{"1/数量=2.000", "2/药品编码="}
        << "SELECT Quantity FROM ZpZcFormDetail WHERE BSFormNO = ?" << "2";
    // Client, memo; the first open bill from the list, 80 settled (the rest
    // written off); the list then offers only the return, settled whole.
    QTest::newRow("settlement")
        << "frmBSJKForm" << "%client%{Enter}{Enter}{Enter}{Down}{Enter}80{Enter}{Enter}{Down}{Enter}30{Enter}{Alt+S}"
        << QStringList{"1/结款金额=80.00", "2/结款金额=-30.00", "3/单据号="}
        << "SELECT SUM(SettleMoney) FROM BJFormDetail WHERE BJFormNo = ?" << "110";
    // Client, returner; back from the bill list's button to the sale number;
    // the memo; the first line returns 1.
    QTest::newRow("return")
        << "frmBSTH" << "%client%{Enter}0001{Enter}{Backtab}%sale%{Enter}{Enter}1{Enter}{Alt+S}"
        << QStringList{"1/退货数量=1.000"}
        << "SELECT SUM(THQuantity) FROM BTFormDetail WHERE BTFormNO = ?" << "1";
}

void TestKeyboardFlows::flow()
{
    QFETCH(QString, window);
    QFETCH(QString, keys);
    QFETCH(QStringList, cells);
    QFETCH(QString, stored);
    QFETCH(QString, storedValue);
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1024, 768));

    Msg::Script script;
    // Every question is answered yes: the offered check, the write-off.
    script.onShow = [&script](const Msg::Request &) { script.answer(Msg::AnsYes); };
    std::unique_ptr<BillWindow> w = makeWindow(window);
    QVERIFY(w);
    // As small as the window goes, as beside the navigator in the main
    // window's work area: the grid then scrolls sideways.
    w->show();
    w->resize(w->minimumSize());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QCoreApplication::processEvents();
    typeKeys(m_demo.fill(keys));
    if (QTest::currentTestFailed())
        return;

    // A mnemonic clicks its button a moment after the key.
    QTRY_VERIFY2_WITH_TIMEOUT(script.texts().contains(QStringLiteral("单据复核成功！！")),
                              qPrintable(script.texts().join(QLatin1Char('|'))), 10000);
    const QString texts = script.texts().join(QLatin1Char('|'));
    for (const QString &c : cells) {
        const int slash = c.indexOf(QLatin1Char('/'));
        const int eq = c.indexOf(QLatin1Char('='));
        const int row = c.left(slash).toInt();
        const int col = column(w->grdData, c.mid(slash + 1, eq - slash - 1));
        QVERIFY2(col > 0, qPrintable(c));
        QVERIFY2(row < w->grdData->rows(), qPrintable(c + QStringLiteral(" | ") + texts));
        QCOMPARE(w->grdData->textMatrix(row, col).trimmed(), m_demo.fill(c.mid(eq + 1)));
    }
    const QString no = w->txtFormNo->text().trimmed();
    QVERIFY(!no.isEmpty());
    const Money value = Money::fromStored(conn().scalar(stored, {no}));
    QCOMPARE((value < Money() ? -value : value).toString(3), Money::parse(storedValue)->toString(3));
    w->setChanged(false);
}

void TestKeyboardFlows::settlementClientTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("code") << "%client%";
    QTest::newRow("help code") << "ktzs";
}

// The settlement opens at its client box; what is typed there and Enter
// take the client and list its open bills, as a choice from the list does.
void TestKeyboardFlows::settlementClientTyped()
{
    QFETCH(QString, typed);
    Msg::Script script;
    frmBSJKForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.cboClient));
    QTest::keyClicks(QApplication::focusWidget(), m_demo.fill(typed));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(GetItemCode(w.cboClient->currentText()), m_demo.client);
    QCOMPARE(w.openBills().size(), 2);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.txtMemo));
}

// A drug without a price for the client's level comes in at 0.000: Enter
// stops at that price for the clerk to type one, as the save would refuse
// the line without it.
void TestKeyboardFlows::orderStopsAtAnUnpricedCell()
{
    Connection &c = conn();
    c.exec(QStringLiteral("UPDATE MediPriceInfo SET BatchPrice1 = 0 WHERE MediID = ? AND UnitID = "
                          "(SELECT DefaultUnit FROM MediInfo WHERE MediID = ?)"),
           {m_demo.drug, m_demo.drug});
    Msg::Script script;
    script.onShow = [&script](const Msg::Request &) { script.answer(Msg::AnsYes); };
    std::unique_ptr<BillWindow> w = openSmallest(QStringLiteral("frmBSOrderForm"));
    QVERIFY(w);
    typeKeys(m_demo.fill(QStringLiteral("%client%{Enter}{Enter}%drug%{Enter}{Enter}3{Enter}{Enter}")));
    if (QTest::currentTestFailed())
        return;
    const int price = column(w->grdData, QStringLiteral("订货单价"));
    QCOMPARE(w->grdData->textMatrix(1, price), QStringLiteral("0.000"));
    QCOMPARE(w->grdData->row(), 1);
    QCOMPARE(w->grdData->col(), price);
    typeKeys(QStringLiteral("12.5{Enter}{Alt+S}"));
    QTRY_VERIFY2_WITH_TIMEOUT(script.texts().contains(QStringLiteral("单据复核成功！！")),
                              qPrintable(script.texts().join(QLatin1Char('|'))), 10000);
    QCOMPARE(w->grdData->textMatrix(1, price), QStringLiteral("12.500"));
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT OrderPrice FROM BSOrderFormDetail WHERE BSOrderFormNO = ?"),
                                        {w->txtFormNo->text().trimmed()}))
                 .toString(3),
             QStringLiteral("12.500"));
    w->setChanged(false);
}

// A return started from the sale's number: the client comes from the sale,
// and the focus goes onward as after a client chosen first, never back to
// the client box.
void TestKeyboardFlows::returnSaleNumberBeforeClient_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("next");   // the control that then has the focus
    // The returner is required and still empty: it is asked for next.
    QTest::newRow("Enter") << "{Enter}" << "TxtTHsaler";
    // Leaving the box loads the sale's lines for the return quantities,
    // whether the client came from the sale or was chosen first.
    QTest::newRow("Tab") << "{Tab}" << "grdData";
    QTest::newRow("client first, Tab") << "{Tab}" << "grdData";
}

void TestKeyboardFlows::returnSaleNumberBeforeClient()
{
    QFETCH(QString, key);
    QFETCH(QString, next);
    Msg::Script script;
    std::unique_ptr<BillWindow> w = openSmallest(QStringLiteral("frmBSTH"));
    QVERIFY(w);
    auto *w2 = static_cast<frmBSTH *>(w.get());
    if (QByteArray(QTest::currentDataTag()).startsWith("client"))
        typeKeys(m_demo.fill(QStringLiteral("%client%{Enter}")));
    QTest::mouseClick(w2->txtBSFormNo, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w2->txtBSFormNo));
    typeKeys(m_demo.fill(QStringLiteral("%sale%")) + key);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(GetItemCode(w2->cboClient->currentText()), m_demo.client);
    QCOMPARE(w2->txtBSFormNo->text(), m_demo.sale);
    QVERIFY(!w->grdData->textMatrix(1, 1).trimmed().isEmpty());
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), next);
    w->setChanged(false);
}

void TestKeyboardFlows::pickerShowsClientPrice_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("priceField");
    QTest::newRow("level 0") << "仁和社区卫生服务站" << "BatchPrice";
    QTest::newRow("level 1") << "康泰诊所" << "BatchPrice1";
    QTest::newRow("level 2") << "惠民大药房" << "BatchPrice2";
}

// The drug picker of a sale shows, as 批发价, the price the line then takes
// for the bill's client, not the drug's base wholesale price.
void TestKeyboardFlows::pickerShowsClientPrice()
{
    QFETCH(QString, client);
    QFETCH(QString, priceField);
    Connection &c = conn();
    const QString code = c.scalar(QStringLiteral("SELECT ClientID FROM Client WHERE ClientName = ?"), {client}).toString().trimmed();
    const QString prices = QStringLiteral("SELECT P.%1 FROM MediPriceInfo P INNER JOIN MediInfo M ON M.MediID = P.MediID "
                                          "AND M.DefaultUnit = P.UnitID WHERE M.MediID = ?");
    const Money expected = Money::fromStored(c.scalar(prices.arg(priceField), {m_demo.drug}));
    QVERIFY(!code.isEmpty() && !expected.isZero());
    if (priceField != QLatin1String("BatchPrice"))   // the levels' prices differ from the base one
        QVERIFY(expected != Money::fromStored(c.scalar(prices.arg(QStringLiteral("BatchPrice")), {m_demo.drug})));

    QString shown;
    frmSelHelpWord::onShown = [&shown](frmSelHelpWord &p) {
        QVERIFY(p.Hflx->rows() > 1);
        QCOMPARE(p.Hflx->textMatrix(0, 7), QStringLiteral("批发价"));
        shown = p.Hflx->textMatrix(1, 7);
        p.Hflx->setFocus();
        QTest::keyClick(p.Hflx, Qt::Key_Return);
    };
    Msg::Script script;
    std::unique_ptr<BillWindow> w = openSmallest(QStringLiteral("frmBatchSaleForm"));
    QVERIFY(w);
    typeKeys(code + QStringLiteral("{Enter}0001{Enter}{Enter}{Enter}") + m_demo.drug + QStringLiteral("{Enter}"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(Money::parse(shown).has_value(), qPrintable(shown));
    QCOMPARE(Money::parse(shown)->toString(3), expected.toString(3));
    QCOMPARE(w->grdData->textMatrix(1, column(w->grdData, QStringLiteral("批发价"))), expected.toString(3));
    w->setChanged(false);
}

void TestKeyboardFlows::billNumbersShowWhole_data()
{
    QTest::addColumn<QString>("window");
    for (const char *w : {"frmBatchSaleForm", "frmBSOrderForm", "FrmZpZc", "frmBSJKForm", "frmBSTH"})
        QTest::newRow(w) << w;
}

// Every box of a bill number shows a whole number of 20 characters, whatever
// its kind's letters, the window at its smallest.
void TestKeyboardFlows::billNumbersShowWhole()
{
    QFETCH(QString, window);
    Msg::Script script;
    std::unique_ptr<BillWindow> w = openSmallest(window);
    QVERIFY(w);
    int boxes = 0;
    for (QLineEdit *box : w->findChildren<QLineEdit *>()) {
        if (!box->objectName().contains(QLatin1String("FormNo"), Qt::CaseInsensitive))
            continue;
        ++boxes;
        QStyleOptionFrame opt;
        opt.initFrom(box);
        opt.rect = box->rect();
        opt.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box) : 0;
        const QRect room = box->style()->subElementRect(QStyle::SE_LineEditContents, &opt, box).marginsRemoved(box->textMargins());
        for (const char *no : {"BS202612150000021000", "BO202612150000011000", "ZC202612150000021000",
                               "BT202612150000031000", "BJ202612150000011000"}) {
            // The line edit keeps 2 pixels a side inside its contents.
            QVERIFY2(box->fontMetrics().horizontalAdvance(QLatin1String(no)) + 4 <= room.width(),
                     qPrintable(box->objectName() + QLatin1Char(' ') + QLatin1String(no)));
        }
    }
    QVERIFY(boxes > 0);
    w->setChanged(false);
}

// The title and the checked stamp cover none of the header's controls, the
// window at its smallest.
void TestKeyboardFlows::titleAndStampInFreeSpace()
{
    QFETCH(QString, window);
    Msg::Script script;
    std::unique_ptr<BillWindow> w = openSmallest(window);
    QVERIFY(w);
    w->imgCheck->show();
    auto rectOf = [&w](QWidget *c) { return QRect(c->mapTo(w.get(), QPoint(0, 0)), c->size()); };
    const QRect title = rectOf(w->lblShopName);
    const QRect stamp = rectOf(w->imgCheck);
    int controls = 0;
    for (QFrame *frame : {w->fraDJ, w->fraFormInfo})
        for (QWidget *c : frame->findChildren<QWidget *>()) {
            if (!c->isVisible() || c->width() == 0 || qobject_cast<QFrame *>(c) == frame)
                continue;
            ++controls;
            QVERIFY2(!rectOf(c).intersects(title), qPrintable(c->objectName() + QStringLiteral(" under the title")));
            QVERIFY2(!rectOf(c).intersects(stamp), qPrintable(c->objectName() + QStringLiteral(" under the stamp")));
        }
    QVERIFY(controls > 3);
    QVERIFY(!title.intersects(stamp));
    w->setChanged(false);
}

// The screen is a 1024×768 one, as the smallest the store's counters use.
int main(int argc, char **argv)
{
    return CounterScreen::run<TestKeyboardFlows>(argc, argv);
}

#include "tst_keyboard_flows.moc"
