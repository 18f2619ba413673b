// The supplier box of the order and receipt windows offscreen: what Enter
// finds for a typed code, name or help code, and the keys that open the
// main window's supplier and warehouse lists and refill the boxes after.
#include "DataEnv.h"
#include "Globals.h"
#include "MessageService.h"
#include "ReceiptFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmJH.h"
#include "frmMain.h"
#include "frmOrder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
// Asks DataEnv anew on each call instead of keeping a reference, since init() builds another
// TestStore before each test.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Texts in the box's own order; a caller that must not depend on that order sorts the result.
QStringList items(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// The two windows' supplier boxes behave alike; each test runs on both.
struct Window {
    // Owns the window; the two pointers below belong to it and are good only while it lives.
    std::unique_ptr<QWidget> widget;
    QComboBox *cboGHS = nullptr;
    QPushButton *CmdAddSupp = nullptr;
};

// "order" gives the order window and any other text the receipt window, so a mistyped kind would
// quietly run the receipt case.
Window makeWindow(const QString &kind)
{
    Window w;
    if (kind == QLatin1String("order")) {
        // The boxes are read through the concrete type before ownership moves to widget, because a
        // plain QWidget pointer no longer reaches them.
        auto *o = new frmOrder;
        w.cboGHS = o->cboGHS;
        w.CmdAddSupp = o->CmdAddSupp;
        w.widget.reset(o);
    } else {
        auto *r = new frmJH;
        w.cboGHS = r->cboGHS;
        w.CmdAddSupp = r->CmdAddSupp;
        w.widget.reset(r);
    }
    return w;
}

// The order window adds a supplier on the release of F2, the receipt window on its press.
void pressF2(QWidget *w)
{
    QTest::keyPress(w, Qt::Key_F2);
    QTest::keyRelease(w, Qt::Key_F2);
}
}

class TestGhsKeys : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void enterFindsTheSupplier_data();
    void enterFindsTheSupplier();
    void receiptShowsTheContactOfTheFoundSupplier();
    void f2OpensTheSupplierListAndRefills_data();
    void f2OpensTheSupplierListAndRefills();
    void f3OpensTheWarehouseListAndRefillsTheLines();

private:
    // Built in init() and released in cleanup(), so no row sees suppliers that another row added.
    std::unique_ptr<TestStore> m_store;
};

// Qt Test runs this before each data row as well as before each plain test function.
void TestGhsKeys::init()
{
    m_store = std::make_unique<TestStore>();
    ReceiptFixture::seed(conn());
    // Three suppliers join the fixture's G01 and G02, one per special case: a code of digits, a
    // code with "_", a name with "%".
    const QString ins = QStringLiteral("INSERT INTO GHS (GHSID, GHSName, HelpCode) VALUES (?, ?, ?)");
    conn().exec(ins, {QStringLiteral("101"), QStringLiteral("百草堂"), QStringLiteral("bct")});
    conn().exec(ins, {QStringLiteral("G_9"), QStringLiteral("下划线药业"), QStringLiteral("xhx")});
    conn().exec(ins, {QStringLiteral("H07"), QStringLiteral("%优选"), QStringLiteral("yx")});
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    // One character per right, "1" meaning granted: this user holds the first hundred.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    gVersion.Edition = 1;
    WindowRegistry::clear();
}

// Order matters: the main window is deleted while the store still exists. The registry is cleared
// because its openers hold references to locals of the finished test.
void TestGhsKeys::cleanup()
{
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    m_store.reset();
    gCurUser = LoginUser();
}

void TestGhsKeys::enterFindsTheSupplier_data()
{
    QTest::addColumn<QString>("typed");
    // Held as int and cast back to Qt::Key when the test sends it.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("list");   // empty: the list is the full one
    // What "g" should leave in the box: the three codes starting with G, found in spite of the
    // lower case; 101 and H07 drop out.
    const QStringList several{QStringLiteral("G01-一号供货商"), QStringLiteral("G02-二号供货商"),
                              QStringLiteral("G_9-下划线药业")};
    // The part of the row name before the colon is read back as the window kind, so it must stay
    // "order" or "receipt".
    for (const char *kind : {"order", "receipt"}) {
        QTest::addRow("%s: name fragment", kind) << QStringLiteral("二号") << int(Qt::Key_Return)
                                                  << QStringLiteral("G02-二号供货商") << QStringList();
        // The stored help code is "bct", so this row also covers case.
        QTest::addRow("%s: help code, right arrow", kind) << QStringLiteral("BC") << int(Qt::Key_Right)
                                                          << QStringLiteral("101-百草堂") << QStringList();
        // Taken as a wildcard, "%" would match all five suppliers instead of H07 alone.
        QTest::addRow("%s: percent is literal", kind) << QStringLiteral("%") << int(Qt::Key_Return)
                                                      << QStringLiteral("H07-%优选") << QStringList();
        // Taken as a wildcard, "_" would stand for any character and G01 and G02 would match too.
        QTest::addRow("%s: underscore is literal", kind) << QStringLiteral("G_") << int(Qt::Key_Enter)
                                                         << QStringLiteral("G_9-下划线药业") << QStringList();
        QTest::addRow("%s: several fill the list", kind) << QStringLiteral("g") << int(Qt::Key_Return) << QString()
                                                         << several;
        // The name after the dash fits no supplier; G02 is found by its code and the box then
        // shows the stored name.
        QTest::addRow("%s: code part of a chosen text", kind) << QStringLiteral("G02-旧名") << int(Qt::Key_Return)
                                                              << QStringLiteral("G02-二号供货商") << QStringList();
        // A digit first matches whole codes in the list only: no prefix search.
        QTest::addRow("%s: digit code", kind) << QStringLiteral("101") << int(Qt::Key_Return)
                                              << QStringLiteral("101-百草堂") << QStringList();
        // "10" begins the code 101, yet the text ends up empty and the list stays full.
        QTest::addRow("%s: digit prefix finds nothing", kind) << QStringLiteral("10") << int(Qt::Key_Return) << QString()
                                                              << QStringList();
    }
}

void TestGhsKeys::enterFindsTheSupplier()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QStringList, list);
    // "order: name fragment" gives "order".
    const QString kind = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(':'), 0, 0);
    Msg::Script script;
    Window w = makeWindow(kind);
    // Taken before the key is sent, as the expected list for rows that leave theirs empty.
    const QStringList full = items(w.cboGHS);
    QCOMPARE(full.size(), 5);
    // Changes the text without choosing an item, as typing does.
    w.cboGHS->setEditText(typed);
    QTest::keyClick(w.cboGHS, Qt::Key(key));
    QCOMPARE(w.cboGHS->currentText(), text);
    // The order of ids with "_" depends on the engine's collation.
    QStringList got = items(w.cboGHS);
    got.sort();
    QStringList want = list.isEmpty() ? full : list;
    want.sort();
    QCOMPARE(got, want);
    QVERIFY(script.texts().isEmpty());
}

// Enter alone must fill the contact field too; no item is picked from the list here.
void TestGhsKeys::receiptShowsTheContactOfTheFoundSupplier()
{
    Msg::Script script;
    frmJH w;
    w.cboGHS->setEditText(QStringLiteral("一号"));
    // The key goes to the inner line edit, where the test above sends it to the box itself.
    QTest::keyClick(w.cboGHS->lineEdit(), Qt::Key_Return);
    QCOMPARE(w.cboGHS->currentText(), QStringLiteral("G01-一号供货商"));
    QCOMPARE(w.TxtLink->text(), QStringLiteral("张三-123"));
}

void TestGhsKeys::f2OpensTheSupplierListAndRefills_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("order") << QStringLiteral("order") << true;
    QTest::newRow("receipt") << QStringLiteral("receipt") << true;
    QTest::newRow("order, button disabled") << QStringLiteral("order") << false;
    QTest::newRow("receipt, button disabled") << QStringLiteral("receipt") << false;
}

void TestGhsKeys::f2OpensTheSupplierListAndRefills()
{
    QFETCH(QString, kind);
    QFETCH(bool, enabled);
    frmMain::instance()->SetMenu();
    // The supplier list stands in: the user adds a supplier while it is open.
    QStringList opened;
    // The opener runs when the window is asked for, so G08 enters the table after the box was
    // first filled and can appear there only through a refill.
    WindowRegistry::addFamily(QStringLiteral("frmBaseInfo"), [&opened](const QString &arg) {
        opened << arg;
        conn().exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G08', '新增供货商')"));
        return new QWidget;
    });
    Msg::Script script;
    Window w = makeWindow(kind);
    frmMain::instance()->show();
    ShowForm(w.widget.get());
    // A choice made beforehand shows whether the refill keeps it.
    w.cboGHS->setCurrentIndex(w.cboGHS->findText(QStringLiteral("G02-二号供货商")));
    // With the button disabled F2 must do nothing: no list opens and G08 is never inserted.
    w.CmdAddSupp->setEnabled(enabled);
    pressF2(w.widget.get());
    // Comparing the whole list also proves that press and release together open the supplier list
    // once, not twice.
    QCOMPARE(opened, enabled ? QStringList{QStringLiteral("供货商信息管理")} : QStringList());
    QCOMPARE(w.cboGHS->findText(QStringLiteral("G08-新增供货商")) >= 0, enabled);
    QCOMPARE(w.cboGHS->currentText(), QStringLiteral("G02-二号供货商"));
    QVERIFY(script.texts().isEmpty());
}

void TestGhsKeys::f3OpensTheWarehouseListAndRefillsTheLines()
{
    frmMain::instance()->SetMenu();
    QStringList opened;
    WindowRegistry::addFamily(QStringLiteral("frmBaseInfo"), [&opened](const QString &arg) {
        opened << arg;
        conn().exec(QStringLiteral("INSERT INTO StockList (StockID, StockName) VALUES ('K03', '三号库')"));
        return new QWidget;
    });
    Msg::Script script;
    frmJH w;
    frmMain::instance()->show();
    ShowForm(&w);
    // Checked before the key, so that finding K03 afterwards proves a refill and not fixture data.
    QVERIFY(w.cboStock->findText(QStringLiteral("K03-三号库")) < 0);
    QTest::keyClick(&w, Qt::Key_F3);
    QCOMPARE(opened, QStringList{QStringLiteral("库房信息管理")});
    QVERIFY(w.cboStock->findText(QStringLiteral("K03-三号库")) >= 0);
}

// Supplies main() with a QApplication; the .moc include below is needed because the Q_OBJECT class
// lives in a .cpp file.
QTEST_MAIN(TestGhsKeys)
#include "tst_ghs_keys.moc"
