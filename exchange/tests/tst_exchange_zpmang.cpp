// The branch sales query at the head office, offscreen with scripted
// messages, over the copies of two branches' sales: the store list, the
// query for all branches and one, drug texts that hold pattern characters,
// the total row, the opening range's bounds and the bills at a day's edges, a
// rejected query, the window reached through its menu item and the window at
// 1024x768.
#include "DataEnv.h"
#include "DayEdges.h"
#include "ExchangeWindows.h"
#include "FdSaleMxView.h"
#include "FlexGrid.h"
#include "FrmZpMang.h"
#include "Globals.h"
#include "HeadOfficeSession.h"
#include "Login.h"
#include "MessageService.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>
#include <memory>

using StoreFixture::m;
using C = FrmZpMang;

namespace {
// These texts must equal the combo box entries exactly, as the tests choose a store by its text. A
// branch entry is the store code, a dash and the store name.
const QString AllStores = QStringLiteral("全部分店");
const QString Branch1 = QStringLiteral("1001-一分店");

// The date is read at each call, so the seeded sales fall on the day the window opens with.
QDateTime today(int h, int min, int s)
{
    return QDateTime(QDate::currentDate(), QTime(h, min, s));
}

// "store|code|unit|quantity" of each data row, sorted (the engines order
// Chinese names differently), then "total" and the total row's quantity.
QStringList gridRows(const FlexGrid *g)
{
    QStringList rows;
    // Row 0 is the header and the last row is the total, so both are left out. With 7 rows, rows 1
    // to 5 are data; with 2 rows the loop does not run and only the total is returned.
    for (int r = 1; r < g->rows() - 1; ++r)
        rows << QStringList{g->textMatrix(r, C::ColFdName), g->textMatrix(r, C::ColMedi), g->textMatrix(r, C::ColUnit),
                            g->textMatrix(r, C::ColQuan)}
                    .join(QLatin1Char('|'));
    // Sorting comes before the total is appended, so the total is the last entry whatever the rows
    // hold.
    rows.sort();
    rows << QStringLiteral("total|") + g->textMatrix(g->rows() - 1, C::ColQuan);
    return rows;
}
}

// Qt Test runs init() before and cleanup() after each test function and each data row, so a test
// may change rights, drop views or delete sales without touching the next one.
class TestZpMang : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opensWithoutQuery();
    void noStoreChosen();
    void query_data();
    void query();
    void dayEdges_data();
    void dayEdges();
    void storeCodeAsStored();
    void storesOfOneName();
    void rejectedQueryKeepsRows();
    void mustShowThroughMenu();
    void allControlsAt1024x768();

private:
    // Usable only between init() and cleanup(), while m_store holds a store.
    Connection &conn() { return m_store->conn(); }
    void sale(const char *fd, const char *no, const QDateTime &time, const QList<QStringList> &lines);
    FrmZpMang *openFromMenu();
    std::unique_ptr<TestStore> m_store;
};

// Adds one bill and its lines. Lines belong to a bill by store code and bill number together, so
// both stores can have an SF1. Each line needs three entries, and the quantity must be one that
// Money::parse accepts, since its result is dereferenced directly.
void TestZpMang::sale(const char *fd, const char *no, const QDateTime &time, const QList<QStringList> &lines)
{
    conn().exec(QStringLiteral("INSERT INTO FdSaleForm (Fdid, SaleFormNo, SaleTime) VALUES (?, ?, ?)"),
                {QString::fromLatin1(fd), QString::fromLatin1(no), time});
    // Raised before use, so line numbers start at 1 and start again for each bill.
    int id = 0;
    for (const QStringList &l : lines)   // drug, unit, quantity
        conn().exec(QStringLiteral("INSERT INTO FdSaleFormDetail (Fdid, SaleFormNo, DetailID, MediID, UnitID, Quantity, "
                                   "StockID) VALUES (?, ?, ?, ?, ?, ?, '01')"),
                    {QString::fromLatin1(fd), QString::fromLatin1(no), ++id, l[0], l[1],
                     Money::parse(l[2])->toStored()});
}

void TestZpMang::init()
{
    startHeadOfficeSession();
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    // The store list is replaced as a whole, so that opensWithoutQuery() can compare the combo box
    // with an exact list.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1000', '总店', 1), "
                          "('1001', '一分店', 0), ('1002', '二分店', 0)"));
    StoreFixture::seedUnitsAndUser(c);
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂'), ('F2', '第二药厂')"));
    // Names with a quote and with every pattern character: a pattern would
    // match more than the literal text does.
    StoreFixture::addDrug(c, QStringLiteral("A01"), {{QStringLiteral("HelpWord2"), QStringLiteral("D001")}});
    // Added with no extra fields here; the updates below give both drugs their names and move them
    // to manufacturer F2.
    StoreFixture::addDrug(c, QStringLiteral("A02"), {});
    StoreFixture::addDrug(c, QStringLiteral("A03"), {});
    c.exec(QStringLiteral("UPDATE MediInfo SET MediName = ?, HelpWord1 = 'AMXL' WHERE MediID = 'A01'"),
           {QStringLiteral("阿莫西林胶囊")});
    // Taken as a pattern, 50% would match both this name and the 50X of A03; taken literally, it
    // is in this name only.
    c.exec(QStringLiteral("UPDATE MediInfo SET MediName = ?, FactID = 'F2' WHERE MediID = 'A02'"),
           {QStringLiteral("O'Neil 50%葡萄糖液")});
    // The reverse case: as a pattern, 糖_ would also match 糖液 in A02, while the literal underscore
    // is in this name only.
    c.exec(QStringLiteral("UPDATE MediInfo SET MediName = ?, FactID = 'F2' WHERE MediID = 'A03'"),
           {QStringLiteral("50X葡萄糖_片")});

    // Both stores use the bill number SF1. A join on the number alone would pair one store's lines
    // with the other's bill and change the sums.
    sale("1001", "SF1", today(10, 0, 0), {{"A01", "HE", "2"}, {"A02", "HE", "1.5"}});
    // Sold in the last second of the opening range. One drug in two units must give two rows, as 3
    // HE and 4 PI cannot be added together.
    sale("1001", "SF2", today(23, 59, 59), {{"A01", "HE", "3"}, {"A01", "PI", "4"}});
    sale("1002", "SF1", today(9, 0, 0), {{"A01", "HE", "5"}, {"A03", "HE", "1"}});
    // At midnight: inside the opening range, which starts at 00:00:00.
    sale("1001", "SF0", today(0, 0, 0), {{"A01", "HE", "100"}});
    // Tomorrow.
    sale("1002", "SF9", today(10, 0, 0).addDays(1), {{"A01", "HE", "7"}});
}

void TestZpMang::cleanup()
{
    // instance() makes the main window on demand, so exists() is asked first to avoid building one
    // only to delete it.
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    // The store goes last, after the main window and the registry entries, so the database is
    // still there while they are taken down.
    m_store.reset();
}

// Returns null if the menu item is missing or disabled, or if no window of this type is registered
// after the click. The user's rights must be set before the call.
FrmZpMang *TestZpMang::openFromMenu()
{
    frmMain *main = frmMain::instance();
    // Sized before it is shown, because allControlsAt1024x768() measures the layout at this size.
    main->resize(1024, 768);
    main->SetMenu();
    main->show();
    QAction *item = main->menuItem(QStringLiteral("MnuZprh"));
    if (!item || !item->isEnabled())
        return nullptr;
    item->trigger();
    return qobject_cast<FrmZpMang *>(WindowRegistry::find(QStringLiteral("FrmZpMang")));
}

void TestZpMang::opensWithoutQuery()
{
    // Made before the window, so that a message raised while the window is being built would be
    // caught too.
    Msg::Script script;
    FrmZpMang w;
    QVERIFY(script.texts().isEmpty());
    QStringList items;
    for (int i = 0; i < w.CmbFdInfo->count(); ++i)
        items << w.CmbFdInfo->itemText(i);
    // The own store is not in the list, and none is chosen.
    QCOMPARE(items, (QStringList{AllStores, Branch1, QStringLiteral("1002-二分店")}));
    QVERIFY(w.CmbFdInfo->currentText().isEmpty());
    QCOMPARE(w.dtpStart->dateTime(), today(0, 0, 0));
    QCOMPARE(w.dtpEnd->dateTime(), today(23, 59, 59));
    QCOMPARE(w.lblShopName->text(), QStringLiteral("总店分店销售查询管理"));
    // The header and one blank row. The blank quantity tells a grid that was never filled from a
    // query without hits, whose total row shows 0.
    QCOMPARE(w.grdData->rows(), 2);
    QCOMPARE(w.grdData->textMatrix(0, C::ColQuan), QStringLiteral("销售数量"));
    QCOMPARE(w.grdData->textMatrix(1, 0), QStringLiteral("1"));
    QVERIFY(w.grdData->textMatrix(1, C::ColQuan).isEmpty());
    // Closed before the log is read: two entries are expected by then, and the text of the earlier
    // one is checked.
    w.close();
    const RowSet log = conn().query(QStringLiteral("SELECT Operation FROM OperationLog WHERE UserID = '0002' "
                                                   "ORDER BY CreateDate"));
    QCOMPARE(log.count(), 2);
    QCOMPARE(log.text(0, QStringLiteral("Operation")), QStringLiteral("进入分店销售查询管理系统！！"));
}

void TestZpMang::noStoreChosen()
{
    FrmZpMang w;
    Msg::Script script;
    w.cmdPrint->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请选择分店名称！")});
    QCOMPARE(script.shown()[0].title, QStringLiteral("提示"));
    QCOMPARE(script.shown()[0].icon, int(Msg::Information));
    // The grid is still as it was at opening, so the click ended at the message and filled
    // nothing.
    QCOMPARE(w.grdData->rows(), 2);
    QVERIFY(w.grdData->textMatrix(1, C::ColQuan).isEmpty());
}

void TestZpMang::query_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QStringList>("rows");
    const QTime opening(0, 0, 0);
    const QString b1a01 = QStringLiteral("一分店|A01|盒|105");   // three lines summed, the midnight one too
    const QString b1a01pi = QStringLiteral("一分店|A01|片|4");
    const QString b1a02 = QStringLiteral("一分店|A02|盒|1.5");
    const QString b2a01 = QStringLiteral("二分店|A01|盒|5");
    const QString b2a03 = QStringLiteral("二分店|A03|盒|1");
    // Sorts the expected rows as gridRows() does and puts the total last, so the two lists can be
    // compared directly.
    auto rows = [](QStringList r, const char *total) {
        r.sort();
        r << QStringLiteral("total|") + QString::fromLatin1(total);
        return r;
    };
    // 105 + 4 + 1.5 + 5 + 1 = 116.5. Tomorrow's 7 would make it 123.5.
    QTest::newRow("all branches") << AllStores << QString() << opening
                                  << rows({b1a01, b1a01pi, b1a02, b2a01, b2a03}, "116.5");
    QTest::newRow("one branch") << Branch1 << QString() << opening << rows({b1a01, b1a01pi, b1a02}, "110.5");
    // Starting one second later drops the midnight sale of 100, leaving 2 + 3 = 5 HE and 4 PI.
    QTest::newRow("a second after midnight") << Branch1 << QStringLiteral("A01") << QTime(0, 0, 1)
                                             << rows({QStringLiteral("一分店|A01|盒|5"), b1a01pi}, "9");
    // The spaces around the text must be dropped and the small letters must find AMXL: 105 + 4 + 5
    // = 114.
    QTest::newRow("help code, any case") << AllStores << QStringLiteral(" amxl ") << opening
                                         << rows({b1a01, b1a01pi, b2a01}, "114");
    // D001 is stored in HelpWord2 of A01, so that column has to be searched as well.
    QTest::newRow("in-store code") << Branch1 << QStringLiteral("D001") << opening << rows({b1a01, b1a01pi}, "109");
    QTest::newRow("manufacturer") << AllStores << QStringLiteral("第二药厂") << opening << rows({b1a02, b2a03}, "2.5");
    QTest::newRow("quote") << AllStores << QStringLiteral("O'Neil") << opening << rows({b1a02}, "1.5");
    QTest::newRow("percent") << AllStores << QStringLiteral("50%") << opening << rows({b1a02}, "1.5");
    QTest::newRow("underscore") << AllStores << QStringLiteral("糖_") << opening << rows({b2a03}, "1");
    // No drug holds these two characters together. If ! were left to escape the % after it, the
    // text would find the plain % in A02.
    QTest::newRow("escape character") << AllStores << QStringLiteral("!%") << opening << rows({}, "0");
    // Spliced into the statement, this text would close the quote and add a condition true for
    // every row. As a plain value it matches no drug.
    QTest::newRow("injection") << AllStores << QStringLiteral("%' OR '1'='1") << opening << rows({}, "0");
    // The text does name A02, but only store 1001 sold it, so the store condition must still apply
    // beside the text.
    QTest::newRow("no rows") << QStringLiteral("1002-二分店") << QStringLiteral("葡萄糖液") << opening << rows({}, "0");
}

void TestZpMang::query()
{
    QFETCH(QString, store);
    QFETCH(QString, text);
    QFETCH(QTime, from);
    QFETCH(QStringList, rows);
    FrmZpMang w;
    Msg::Script script;
    w.CmbFdInfo->setCurrentText(store);
    // A combo box that is not editable ignores a text missing from its list, so the choice is read
    // back before it is relied on.
    QCOMPARE(w.CmbFdInfo->currentText(), store);
    // Changes the time only; the date and the end of the range stay as the window set them.
    w.dtpStart->setTime(from);
    w.TxtMedi->setText(text);
    w.cmdPrint->click();
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(gridRows(w.grdData), rows);
    // The total row: no caption, numbered with the rest, its value exact.
    const int last = w.grdData->rows() - 1;
    QCOMPARE(w.grdData->textMatrix(last, 0), QString::number(last));
    QVERIFY(w.grdData->textMatrix(last, C::ColFdName).isEmpty());
    QVERIFY(w.grdData->textMatrix(last, C::ColMedi).isEmpty());
    // The expected total is the part after the bar, so "total|116.5" gives 116.5, compared here as
    // an amount and not as text.
    QCOMPARE(w.grdData->cellMoney(last, C::ColQuan), *Money::parse(rows.last().section('|', 1)));
    for (int r = 1; r < last; ++r)
        QCOMPARE(w.grdData->textMatrix(r, 0), QString::number(r));
}

// A day's query from the window's opening times: a sale at the day's
// 00:00:00 or in its last second is in it, one at the next day's 00:00:00 is not.
void TestZpMang::dayEdges_data()
{
    QTest::addColumn<QDateTime>("sold");
    QTest::addColumn<bool>("listed");
    // Must be the same day as in dayEdges(). It lies apart from the sales seeded for today, so
    // those cannot enter the result.
    const QDate day(2024, 3, 5);
    for (const DayEdges::Edge &e : DayEdges::edges())
        QTest::newRow(e.name) << DayEdges::at(day, e) << e.inDay;
}

void TestZpMang::dayEdges()
{
    QFETCH(QDateTime, sold);
    QFETCH(bool, listed);
    sale("1002", "SE1", sold, {{"A02", "HE", "6"}});
    DayEdges::stamp(conn(), QStringLiteral("FdSaleForm"), QStringLiteral("SaleTime"),
                    QStringLiteral("Fdid = '1002' AND SaleFormNo = 'SE1'"), {}, sold);
    // A failed check inside a helper returns from the helper only, so the test has to stop itself
    // here.
    if (QTest::currentTestFailed())
        return;
    FrmZpMang w;
    Msg::Script script;
    const QDate day(2024, 3, 5);
    w.dtpStart->setDate(day);
    w.dtpEnd->setDate(day);
    // Setting the date must leave the opening times alone, as the edges are tested against exactly
    // this range.
    QCOMPARE(w.dtpStart->dateTime(), QDateTime(day, QTime(0, 0, 0)));
    QCOMPARE(w.dtpEnd->dateTime(), QDateTime(day, QTime(23, 59, 59)));
    w.CmbFdInfo->setCurrentText(AllStores);
    w.cmdPrint->click();
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(gridRows(w.grdData),
             (listed ? QStringList{QStringLiteral("二分店|A02|盒|6"), QStringLiteral("total|6")} : QStringList{"total|0"}));
}

void TestZpMang::storeCodeAsStored()
{
    // A store code holding small letters or a dash names that store.
    conn().exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('fd-3', '三分店', 0)"));
    sale("fd-3", "SF1", today(11, 0, 0), {{"A01", "HE", "6"}});
    // Made after the new store is inserted, so that its list can include it.
    FrmZpMang w;
    Msg::Script script;
    // The code itself holds a dash: cutting the entry at its first dash would give fd, which is no
    // store.
    const QString store = QStringLiteral("fd-3-三分店");
    QVERIFY(w.CmbFdInfo->findText(store) >= 0);
    w.CmbFdInfo->setCurrentText(store);
    w.cmdPrint->click();
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(gridRows(w.grdData), (QStringList{QStringLiteral("三分店|A01|盒|6"), QStringLiteral("total|6")}));
}

// Stores 1001 and 1002 both named 城南店, selling 3 and 2 of one drug: for
// all branches two rows, one a store, not one row of 5.
void TestZpMang::storesOfOneName()
{
    conn().exec(QStringLiteral("UPDATE FdInfo SET FdName = ? WHERE FdID IN ('1001', '1002')"), {QStringLiteral("城南店")});
    // The seeded sales are removed, lines before their bills, so that only the 3 and the 2 below
    // can appear.
    conn().exec(QStringLiteral("DELETE FROM FdSaleFormDetail"));
    conn().exec(QStringLiteral("DELETE FROM FdSaleForm"));
    sale("1001", "SF5", today(10, 0, 0), {{"A01", "HE", "3"}});
    sale("1002", "SF5", today(11, 0, 0), {{"A01", "HE", "2"}});
    FrmZpMang w;
    Msg::Script script;
    w.CmbFdInfo->setCurrentText(AllStores);
    w.cmdPrint->click();
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(gridRows(w.grdData), (QStringList{QStringLiteral("城南店|A01|盒|2"), QStringLiteral("城南店|A01|盒|3"),
                                               QStringLiteral("total|5")}));
    // In the stores' order.
    QCOMPARE(w.grdData->textMatrix(1, C::ColQuan), QStringLiteral("3"));
}

void TestZpMang::rejectedQueryKeepsRows()
{
    FrmZpMang w;
    Msg::Script script;
    w.CmbFdInfo->setCurrentText(Branch1);
    w.cmdPrint->click();
    const QStringList before = gridRows(w.grdData);
    // Three rows of store 1001 and the total.
    QCOMPARE(before.size(), 4);
    // Makes the next query fail in the database. All branches are chosen for it, so a query that
    // still worked would show different rows.
    conn().execScript(QStringLiteral("DROP VIEW VBrowFdSaleMx"));
    w.CmbFdInfo->setCurrentText(AllStores);
    w.cmdPrint->click();
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown()[0].title, QStringLiteral("提示"));
    QCOMPARE(script.shown()[0].icon, int(Msg::Critical));
    QVERIFY2(script.texts()[0].contains(QStringLiteral("VBrowFdSaleMx"), Qt::CaseInsensitive),
             qPrintable(script.texts()[0]));
    // Not an empty grid with a total of 0: the rows of the last query stay.
    QCOMPARE(gridRows(w.grdData), before);
    QFile log(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("FrmZpMang\\cmdPrint_Click")));
}

void TestZpMang::mustShowThroughMenu()
{
    // With this right at 0 the menu must not open the window.
    gCurUser.RightIndex[62] = QLatin1Char('0');
    QVERIFY(!openFromMenu());
    // Deleted so that the next call builds a new main window and sets its menu with the right
    // granted.
    delete frmMain::instance();
    gCurUser.RightIndex[62] = QLatin1Char('1');

    FrmZpMang *w = openFromMenu();
    QVERIFY(w);
    QVERIFY(w->isMaximized());
    Msg::Script script;
    w->CmbFdInfo->setCurrentText(AllStores);
    w->TxtMedi->setText(QStringLiteral("莫西"));
    // Enter in the drug text runs the query as 浏览(&B) does.
    QTest::keyClick(w->TxtMedi, Qt::Key_Return);
    const QStringList expected{QStringLiteral("一分店|A01|片|4"), QStringLiteral("一分店|A01|盒|105"),
                               QStringLiteral("二分店|A01|盒|5"), QStringLiteral("total|114")};
    // Only the three data rows are sorted; the total is added afterwards, in the order gridRows()
    // gives.
    QStringList sortedExpected = expected.mid(0, 3);
    sortedExpected.sort();
    sortedExpected << expected.last();
    QCOMPARE(gridRows(w->grdData), sortedExpected);
    // Found in both A02 and A03, so the second query must replace the earlier rows: 1.5 + 1 = 2.5.
    w->TxtMedi->setText(QStringLiteral("葡萄糖"));
    w->cmdPrint->click();
    QCOMPARE(gridRows(w->grdData), (QStringList{QStringLiteral("一分店|A02|盒|1.5"), QStringLiteral("二分店|A03|盒|1"),
                                                QStringLiteral("total|2.5")}));
    QVERIFY(script.texts().isEmpty());
}

void TestZpMang::allControlsAt1024x768()
{
    FrmZpMang *w = openFromMenu();
    QVERIFY(w);
    w->CmbFdInfo->setCurrentText(AllStores);
    w->cmdPrint->click();
    // Lets pending layout and resize events run, as the positions measured below would otherwise
    // be out of date.
    QCoreApplication::processEvents();
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(sub);
    QVERIFY(frmMain::instance()->mdiArea()->viewport()->rect().contains(QRect(sub->pos(), sub->size())));
    for (QWidget *c : w->findChildren<QWidget *>()) {
        // Hidden and unnamed widgets are passed over, and so are the inner parts that Qt names
        // with the prefix qt_.
        if (!c->isVisibleTo(w) || c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // A widget's own position is relative to its parent, so it is mapped to the window before
        // the two are compared.
        const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
        QVERIFY2(w->rect().contains(r), qPrintable(c->objectName()));
        // A button narrower than its size hint could cut off its caption even while it lies inside
        // the window.
        if (auto *b = qobject_cast<QAbstractButton *>(c))
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(c->objectName()));
    }
    // The grid could be inside the window and still be squeezed flat, so a least height is asked
    // for.
    QVERIFY(w->grdData->height() > 100);
}

QTEST_MAIN(TestZpMang)
#include "tst_exchange_zpmang.moc"
