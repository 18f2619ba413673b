// The main window's menus, rights and editions, the window registry and the
// picture navigator, offscreen with scripted message boxes.
#include "Globals.h"
#include "MessageService.h"
#include "Startup.h"
#include "FrameTestSupport.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmAbout.h"
#include "frmBack.h"
#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace {
int g_created = 0;

// Registers a stand-in for every window of the other subsystems that the
// menus name, as a build with every subsystem would.
void registerEverything()
{
    // Left out because the shell provides these itself: unbuiltWindowsAreDisabled finds them
    // available in an otherwise empty registry, and aboutAndHelp needs the real frmAbout.
    const QStringList shellOwn = {QStringLiteral("frmAbout"), QStringLiteral("frmModify"), QStringLiteral("frmLock")};
    for (const QString &item : MenuRights::allItems()) {
        const QString window = MenuRights::windowOf(item);
        // A name with a colon, such as ShowReport:41, is one member of a family and is served by
        // the factories below. An empty name means the item opens no window. The name is captured
        // by value because the factory runs long after this loop has ended.
        if (!window.isEmpty() && !window.contains(QLatin1Char(':')) && !shellOwn.contains(window))
            WindowRegistry::add(window, [window] { ++g_created; return new Dummy(window); });
    }
    // The factory receives the part after the colon and puts the full name together again, so
    // openDocuments can report frmLossForm:0 and frmLossForm:1 apart.
    for (const QString &family : {QStringLiteral("ShowReport"), QStringLiteral("ShowReportDetail"),
                                  QStringLiteral("frmBaseInfo"), QStringLiteral("frmLossForm")})
        WindowRegistry::addFamily(family, [family](const QString &arg) {
            ++g_created;
            return new Dummy(family + QLatin1Char(':') + arg);
        });
    // These two do not raise g_created.
    for (const QString &tip : {QStringLiteral("frmDailyTip"), QStringLiteral("frmSaleDailyTip")})
        WindowRegistry::add(tip, [tip] { return new Dummy(tip); });
}

// Builds a rights string in which right k is the character at index k - 1: rightsWith({40}) is 75
// zeros with a 1 at index 39. Each number must lie between 1 and length.
QString rightsWith(const QList<int> &granted, int length = 75)
{
    QString r(length, QLatin1Char('0'));
    for (int k : granted)
        r[k - 1] = QLatin1Char('1');
    return r;
}

// 75 positions, so that right 75, the highest these tests look at, is included.
QString allRights() { return QString(75, QLatin1Char('1')); }

// Sets the user and shop globals first and calls SetMenu last, because SetMenu works from them. A
// test that changes a global afterwards has to call SetMenu again itself. The frame is made on
// first use and destroyed by cleanup, so it must not be kept beyond the test.
frmMain *mainWith(const QString &rights, const QString &shop = QStringLiteral("1000"))
{
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("测试员");
    gCurUser.RightIndex = rights;
    gShopId = shop;
    frmMain *m = frmMain::instance();
    m->SetMenu();
    return m;
}

// Every action below a menu, submenus included, in menu order.
void collect(const QMenu *menu, QList<QAction *> &out)
{
    // A menu's own action goes into the list before the actions below it. out is appended to and
    // not cleared.
    for (QAction *a : menu->actions()) {
        out << a;
        if (a->menu())
            collect(a->menu(), out);
    }
}

QList<QAction *> allActions(const frmMain *m)
{
    QList<QAction *> out;
    for (QAction *a : m->menuBar()->actions()) {
        out << a;
        if (a->menu())
            collect(a->menu(), out);
    }
    return out;
}

// Takes a plain function pointer, so just lambdas without captures fit. The result is sorted,
// which frees the comparisons from menu order but means an expected list has to be sorted too.
QStringList names(const QList<QAction *> &actions, bool (*pick)(const QAction *))
{
    QStringList l;
    for (const QAction *a : actions) {
        if (pick(a))
            l << a->objectName();
    }
    l.sort();
    return l;
}

// Returns the window inside the active frame, or null when none is active. This can be the
// navigator, which is a sub-window of the same work area.
QWidget *activeDocument(const frmMain *m)
{
    QMdiSubWindow *s = m->mdiArea()->activeSubWindow();
    return s ? s->widget() : nullptr;
}

QStringList openDocuments(const frmMain *m)
{
    QStringList l;
    for (QMdiSubWindow *s : m->mdiArea()->subWindowList()) {
        // The navigator is left out, so an empty list means no document is open even while the
        // navigator shows.
        if (s->widget() && s->widget() != m->navigator())
            l << s->widget()->objectName();
    }
    return l;
}
}

class TestFrame : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void reportRightAtPosition40();
    void rightsEnableItems_data();
    void rightsEnableItems();
    void unbuiltWindowsAreDisabled();
    void headOfficeItems_data();
    void headOfficeItems();
    void editions_data();
    void editions();
    void secondOpenBringsFirstToFront();
    void windowMakingOthersIsKept();
    void restrictedUserReachesNothing();
    void navigatorRefusesDisabledMark_data();
    void navigatorRefusesDisabledMark();
    void navigatorReportLabels();
    void navigatorTabsAndHighlight();
    void navigatorOfEachEdition_data();
    void navigatorOfEachEdition();
    void navigatorBox();
    void exitNoKeepsFrameAndNavigator();
    void closeAllKeepsNavigator();
    void windowsOpenInTheStateOfTheOthers();
    void windowButtonMnemonicsWin();
    void hiddenButtonKeepsMenuMnemonic();
    void ownCloseTakesTheFrame_data();
    void ownCloseTakesTheFrame();
    void closingGivesTheKeysToTheWindowBefore_data();
    void closingGivesTheKeysToTheWindowBefore();
    void openingWindowTakesTheKeyboard_data();
    void openingWindowTakesTheKeyboard();
    void aboutAndHelp();
    void screenshot();

private:
    // Supplies the paths for the settings and help files. It is released last in cleanup, after
    // the frame and all other windows are gone.
    std::unique_ptr<TestEnv> m_env;
};

void TestFrame::init()
{
    m_env = std::make_unique<TestEnv>();
    WindowRegistry::clear();
    registerEverything();
    // Counting starts after registration, so each test begins at zero.
    g_created = 0;
    // The edition tests change the edition through SetVersion. The others count on the full 6.1
    // edition that aboutAndHelp reads from the label, so it is set again each time.
    InitVersion();
    gSysPara = SysParaInfo();
    // Switched on in fresh settings: navigatorBox expects its box to be ticked at the start.
    gSysPara.ShowNavigation = 1;
}

void TestFrame::cleanup()
{
    // instance() would make a new frame if none were left, so ask first.
    if (frmMain::exists())
        delete frmMain::instance();
    // Only windows without a parent: their children go with them.
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->parentWidget())
            windows << w;
    }
    // Deleting one window can take others with it. Their QPointer is then null, and deleting null
    // does nothing.
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
    WindowRegistry::clear();
    gCurUser = LoginUser();
    m_env.reset();
}

void TestFrame::reportRightAtPosition40()
{
    // Position 40 is the sole right granted, so whatever else is enabled must be free of rights.
    frmMain *m = mainWith(rightsWith({40}));
    QList<QAction *> report;
    collect(m->findChild<QMenu *>(QStringLiteral("mnuReport")), report);
    // Separators are filtered out, since they count as enabled without being items a user can
    // choose.
    QStringList enabled = names(report, [](const QAction *a) { return a->isEnabled() && !a->isSeparator(); });
    // The order reports and the items of the report menu that no right governs.
    QStringList expected = {"mnuReportOrder", "mnuRpt11", "mnuRpt12", "mnuRptD1100", "mnuRpt13", "mnuRpt14",
                            "mnuReportJXC", "mnuRpt101", "mnuRpt102", "mnuRpt103"};
    // names() returns a sorted list, so the expectation has to be in the same order.
    expected.sort();
    QCOMPARE(enabled, expected);
    // Nothing else that a right governs.
    for (const char *other : {"mnuJHJH", "mnuBaseInfoGHS", "mnuToolUsers", "mnuToolSet", "MnuParaSetup", "SalerTotal"})
        QVERIFY2(!m->isItemEnabled(QString::fromLatin1(other)), other);
    for (const char *key : {"MediInfo", "JH", "Sale", "BatchSale", "JK", "BatchJK"})
        QVERIFY2(!m->toolButton(QString::fromLatin1(key))->isEnabled(), key);
    // Locking and leaving need no right, so even this user keeps both buttons.
    QVERIFY(m->toolButton(QStringLiteral("Lock"))->isEnabled());
    QVERIFY(m->toolButton(QStringLiteral("Exit"))->isEnabled());
    QVERIFY(!gRightJhPrice && !gRightEditPrice && !gRightLowPrice);
}

// Each row gives a rights string, the items it must enable and those it must leave disabled. An
// item listed under neither is not checked.
void TestFrame::rightsEnableItems_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QStringList>("on");
    QTest::addColumn<QStringList>("off");
    // left(74) cuts the last position. A missing position counts as not granted, so mnuPayMode is
    // off although all other rights are there.
    QTest::newRow("74 characters: right 75 missing")
        << allRights().left(74) << QStringList{"TelConnection", "mnuRptD1402", "mnuBaseInfoGHS"} << QStringList{"mnuPayMode"};
    // Two characters grant rights 1 and 2. From the third position on everything is refused, and
    // reading past the end must do no harm.
    QTest::newRow("short string: missing positions are not granted")
        << QStringLiteral("11") << QStringList{"mnuBaseInfoMediInfo", "mnuBaseInfoStock"} << QStringList{"mnuDeductMedi", "mnuJHJH"};
    // 67 and 69 belong to items inside submenus whose own rights are absent. The item's right
    // alone is not enough, so nothing is expected in the first list.
    QTest::newRow("item right without its submenu's right")
        << rightsWith({67, 69}) << QStringList{} << QStringList{"mnuRptD1402", "mnuRpt30", "mnuReportJK", "mnuReportSale"};
    // The same right 67, now with 46 for the submenu, enables mnuRptD1402. mnuRpt30 stays off
    // because 69 is missing.
    QTest::newRow("item right with its submenu's right")
        << rightsWith({46, 67}) << QStringList{"mnuRptD1402", "mnuRptD1401"} << QStringList{"mnuRpt30"};
    QTest::newRow("settlement right 28 drives both items and button JK")
        << rightsWith({28}) << QStringList{"mnuJKByJH", "mnuJTHGhsByMedi"} << QStringList{"mnuBatchJKForm", "mnuBSJkByMedi"};
    // mnuManageJH has to be enabled for mnuJHJH to be reached, yet its other children mnuJHOrder
    // and mnuJHTH stay off.
    QTest::newRow("right 7 is the item, not its parent")
        << rightsWith({7}) << QStringList{"mnuJHJH", "mnuManageJH"} << QStringList{"mnuJHOrder", "mnuJHTH"};
}

void TestFrame::rightsEnableItems()
{
    QFETCH(QString, rights);
    QFETCH(QStringList, on);
    QFETCH(QStringList, off);
    frmMain *m = mainWith(rights);
    for (const QString &n : on)
        QVERIFY2(m->isItemEnabled(n), qPrintable(n));
    for (const QString &n : off)
        QVERIFY2(!m->isItemEnabled(n), qPrintable(n));
    // A tool button must agree with its menu item whatever the rights, so it is compared with the
    // item and not with a fixed value.
    QCOMPARE(m->toolButton(QStringLiteral("JK"))->isEnabled(), m->isItemEnabled(QStringLiteral("mnuJKByJH")));
    QCOMPARE(m->toolButton(QStringLiteral("JH"))->isEnabled(), m->isItemEnabled(QStringLiteral("mnuJHJH")));
}

void TestFrame::unbuiltWindowsAreDisabled()
{
    WindowRegistry::clear();
    WindowRegistry::add(QStringLiteral("frmJH"), [] { return new Dummy(QStringLiteral("frmJH")); });
    frmMain *m = mainWith(allRights());
    // An item needs both its right and a registered window; frmJH is the one that has both here.
    QVERIFY(m->isItemEnabled(QStringLiteral("mnuJHJH")));
    QVERIFY(m->toolButton(QStringLiteral("JH"))->isEnabled());
    QVERIFY(!m->isItemEnabled(QStringLiteral("mnuJHOrder")));
    QVERIFY(!m->isItemEnabled(QStringLiteral("mnuRpt41")));
    QVERIFY(!m->isItemEnabled(QStringLiteral("mnuSaleSale")));
    QVERIFY(!m->toolButton(QStringLiteral("Sale"))->isEnabled());
    QVERIFY(!m->isItemEnabled(QStringLiteral("mnuToolEveryTip")));
    // The shell's own windows are always there.
    QVERIFY(m->isItemEnabled(QStringLiteral("mnuAbout")));
    QVERIFY(m->isItemEnabled(QStringLiteral("mnuSystemPassWord")));
    QVERIFY(m->isItemEnabled(QStringLiteral("mnuSystemLock")));

    // The navigator's mark of an unbuilt window does nothing, not even a message.
    Msg::Script script;
    m->showNavigator(true);
    // Area 7 holds the stock and stocktaking marks, and its tab has to be selected before they can
    // be clicked.
    m->navigator()->tabClick(7);
    m->navigator()->markClick(QStringLiteral("imgMarkStock"));
    m->navigator()->markClick(QStringLiteral("imgMarkPD"));
    QVERIFY(script.shown().isEmpty());
    QVERIFY(openDocuments(m).isEmpty());
}

// The head office is the shop with id 1000. The id is compared as it stands, so a leading blank
// already makes it a branch.
void TestFrame::headOfficeItems_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<bool>("headOffice");
    QTest::newRow("head office") << "1000" << true;
    QTest::newRow("branch") << "0002" << false;
    QTest::newRow("leading blank is not the head office") << " 1000" << false;
}

void TestFrame::headOfficeItems()
{
    QFETCH(QString, shop);
    QFETCH(bool, headOffice);
    frmMain *m = mainWith(allRights(), shop);
    // The two items exclude each other: the head office sees the first, a branch the second.
    QCOMPARE(m->isItemVisible(QStringLiteral("mnuBaseInfoMediGroup")), headOffice);
    QCOMPARE(m->isItemVisible(QStringLiteral("MnuFdFhGl")), !headOffice);
    // The status panel shows the id unchanged, including the blank of the third row.
    QCOMPARE(m->panel(QStringLiteral("No"))->text(), QStringLiteral("本店编号：") + shop);
    // The rule is applied again by every SetMenu (a re-login after the store changed).
    gShopId = headOffice ? QStringLiteral("0002") : QStringLiteral("1000");
    // The same frame is used again, so items hidden by the first call must come back and not just
    // be hidden further.
    m->SetMenu();
    QCOMPARE(m->isItemVisible(QStringLiteral("mnuBaseInfoMediGroup")), !headOffice);
    QCOMPARE(m->isItemVisible(QStringLiteral("MnuFdFhGl")), headOffice);
}

// Edition 2 is the full one, 1 wholesale and 0 retail. Each row lists every hidden action of the
// whole menu bar, so an item hidden by mistake fails the test just like one left showing.
void TestFrame::editions_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<float>("version");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QStringList>("hiddenButtons");
    // At the head office the branch-return item is always hidden.
    QTest::newRow("full 6.1") << 2 << 6.1f << QStringList{"MnuFdFhGl"} << QStringList{};
    // The difference from the row above is what the older version lacks, among it the purchase
    // order item and the order reports.
    QTest::newRow("full 4.5") << 2 << 4.5f
                              << QStringList{"MnuFdFhGl", "mnuBaseInfoMediGroup", "mnuJHOrder", "mnuReportOrder",
                                             "MnuPrintSetup", "mnuRptBorder"}
                              << QStringList{};
    QTest::newRow("wholesale 6.1") << 1 << 6.1f
                                   << QStringList{"MnuFdFhGl", "mnuGroupMedi", "mnuBaseInfoMediGroup", "mnuSaleSale", "mnuSaleTH", "mnuRptSale"}
                                   << QStringList{"Sale"};
    QTest::newRow("wholesale 4.5") << 1 << 4.5f
                                   << QStringList{"MnuFdFhGl", "mnuGroupMedi", "mnuBaseInfoMediGroup", "mnuSaleSale", "mnuSaleTH",
                                                  "mnuRptSale", "mnuJHOrder", "mnuBSOrderform", "mnuRptBorder",
                                                  "mnuReportOrder", "MnuPrintSetup"}
                                   << QStringList{"Sale"};
    // The list is shorter than at 4.5, so do not assume that a lower version hides everything a
    // higher one does.
    QTest::newRow("wholesale 3.0 hides only the bundle item") << 1 << 3.0f << QStringList{"MnuFdFhGl", "mnuGroupMedi"}
                                                 << QStringList{"Sale"};
    // Separators are listed by name as well, because this test does not filter them out: a
    // separator whose neighbours are hidden has to go with them.
    QTest::newRow("retail 6.1") << 0 << 6.1f
                                << QStringList{"MnuFdFhGl", "mnuBaseInfoClient", "mnuGroupMedi", "mnuBaseInfoMediGroup",
                                               "mnuJHOrder",
                                               "mnuBSOrderform", "mnuSepChangePrice", "mnuSepBatchJK", "mnuBatchJKForm",
                                               "mnuBSJkByMedi", "mnuReportOrder", "mnuRptBorder", "mnuRptBSJK",
                                               "mnuSepRptTransform", "mnuRptAnaleyBySaleBatch", "mnuRpt84"}
                                << QStringList{"BatchSale", "BatchJK"};
}

void TestFrame::editions()
{
    QFETCH(int, edition);
    QFETCH(float, version);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, hiddenButtons);
    // Set before mainWith, so that the edition is known when the frame is made and its menus are
    // set.
    SetVersion(edition, 1, version);
    frmMain *m = mainWith(allRights());
    // QFETCH gives a local copy, so sorting it leaves the data row untouched.
    hidden.sort();
    // A QAction's visible flag does not depend on its window, so the frame need not be shown here.
    QCOMPARE(names(allActions(m), [](const QAction *a) { return !a->isVisible(); }), hidden);
    QStringList buttons;
    for (const char *key : {"Lock", "MediInfo", "JH", "Sale", "BatchSale", "JK", "BatchJK", "Exit"}) {
        if (!m->toolButton(QString::fromLatin1(key))->isVisible())
            buttons << QString::fromLatin1(key);
    }
    QCOMPARE(buttons, hiddenButtons);
    // The menu item "批发客户信息管理(&P)" stays as the edition leaves it: shown
    // wherever right 1 grants it.
    QCOMPARE(m->isItemVisible(QStringLiteral("mnuBaseInfoClient")), edition != 0);
}

// A window whose making opens many others (the table of open windows grows
// meanwhile) is the one kept and found afterwards.
void TestFrame::windowMakingOthersIsKept()
{
    // 200 entries are enough to make the table of open windows grow several times while a single
    // window is being made.
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("frmHelper%1").arg(i);
        WindowRegistry::add(name, [name] { return new Dummy(name); });
    }
    // The factory calls back into the registry before it has returned. The registry must therefore
    // not hold on to a place in its table across the call, since the additions may move the
    // entries.
    WindowRegistry::add(QStringLiteral("frmMaker"), [] {
        for (int i = 0; i < 200; ++i)
            WindowRegistry::instance(QStringLiteral("frmHelper%1").arg(i));
        return new Dummy(QStringLiteral("frmMaker"));
    });
    QWidget *maker = WindowRegistry::instance(QStringLiteral("frmMaker"));
    QVERIFY(maker);
    QCOMPARE(maker->objectName(), QStringLiteral("frmMaker"));
    // find and a second instance call must both give the window made above, not null and not a
    // second one.
    QCOMPARE(WindowRegistry::find(QStringLiteral("frmMaker")), maker);
    QCOMPARE(WindowRegistry::instance(QStringLiteral("frmMaker")), maker);
    // The windows made on the way must be kept under their own names too.
    QCOMPARE(WindowRegistry::find(QStringLiteral("frmHelper199"))->objectName(), QStringLiteral("frmHelper199"));
}

void TestFrame::secondOpenBringsFirstToFront()
{
    frmMain *m = mainWith(allRights());
    m->show();
    int made = 0;
    // made counts how often the factory runs, which tells a window brought forward from one built
    // again.
    WindowRegistry::add(QStringLiteral("frmFirst"), [&made] { ++made; return new Dummy(QStringLiteral("frmFirst")); });
    WindowRegistry::add(QStringLiteral("frmSecond"), [] { return new Dummy(QStringLiteral("frmSecond")); });
    QWidget *first = WindowRegistry::open(QStringLiteral("frmFirst"));
    QVERIFY(first);
    QWidget *second = WindowRegistry::open(QStringLiteral("frmSecond"));
    QCOMPARE(activeDocument(m), second);
    QCOMPARE(WindowRegistry::open(QStringLiteral("FRMFIRST")), first);   // names ignore case
    QCOMPARE(made, 1);
    QCOMPARE(activeDocument(m), first);
    // The second open of frmFirst changed the order and added no frame.
    QCOMPARE(openDocuments(m).size(), 2);
    // "Shown" keeps the window where it is.
    QCOMPARE(WindowRegistry::open(QStringLiteral("frmSecond"), true), second);
    // The second argument asks for the window to be shown without taking the front, so frmFirst
    // stays active.
    QCOMPARE(activeDocument(m), first);
    // A closed window is made again on the next open.
    // A window that closes itself takes its frame in the work area with it.
    first->close();
    // A closed window is deleted from the event loop, not inside close(), so the check has to wait
    // for it.
    QTRY_VERIFY(!WindowRegistry::find(QStringLiteral("frmFirst")));
    QTRY_COMPARE(openDocuments(m), QStringList{QStringLiteral("frmSecond")});
    QVERIFY(WindowRegistry::open(QStringLiteral("frmFirst")));
    // Two runs of the factory in all: the first open and the one after closing. The reopening in
    // between did not add any.
    QCOMPARE(made, 2);
    // Each member of a family is its own single instance.
    QWidget *loss = WindowRegistry::open(QStringLiteral("frmLossForm:0"));
    QWidget *overflow = WindowRegistry::open(QStringLiteral("frmLossForm:1"));
    QVERIFY(loss && overflow && loss != overflow);
    QCOMPARE(WindowRegistry::open(QStringLiteral("frmLossForm:0")), loss);
    // An unknown name gives null, so a caller has to check the result before using it.
    QVERIFY(!WindowRegistry::open(QStringLiteral("frmNobodyBuilt")));
}

void TestFrame::restrictedUserReachesNothing()
{
    // Everything but the goods receipt (7), the stock reports (43) and the lists (1).
    QString rights = allRights();
    // Rights count from 1 and characters from 0, hence k - 1: right 43 is the character at index
    // 42.
    for (int k : {1, 7, 43})
        rights[k - 1] = QLatin1Char('0');
    frmMain *m = mainWith(rights);
    m->show();
    m->showNavigator(true);
    Msg::Script script;
    const QString denied = QStringLiteral("你没有此权限！！");

    m->toolButton(QStringLiteral("JH"))->trigger();   // disabled: does nothing
    // The shortcut belongs to the disabled action and has to stay as silent as the button.
    QTest::keyClick(m, Qt::Key_J, Qt::ControlModifier);
    QVERIFY(script.shown().isEmpty());
    // Called directly, the handlers skip the disabled state of the action. They check the right
    // again themselves and answer with the refusal message.
    m->runItem(QStringLiteral("mnuJHJH"));
    m->mnuBaseInfoStock_Click();
    QCOMPARE(script.texts(), (QStringList{denied, denied}));
    script.clear();

    m->navigator()->markClick(QStringLiteral("imgMarkJHForm"));
    // The first mark is in the area shown at the start; the stock mark is reached here through the
    // tab of area 7.
    m->navigator()->tabClick(7);
    m->navigator()->markClick(QStringLiteral("imgMarkStock"));
    QCOMPARE(script.texts(), (QStringList{denied, denied}));
    script.clear();

    // Other windows open through the registry and meet the same rights.
    QVERIFY(!WindowRegistry::open(QStringLiteral("frmJH")));
    QVERIFY(!WindowRegistry::open(QStringLiteral("ShowReport:41")));
    // Opening modally passes the same check. The refusal comes back as null at once, without a
    // dialog to wait for.
    QVERIFY(!WindowRegistry::openModal(QStringLiteral("frmBaseInfo:库房信息管理")));
    QCOMPARE(script.texts(), (QStringList{denied, denied, denied}));
    QVERIFY(openDocuments(m).isEmpty());
    // Nothing was built at any of the refused attempts, not even a window that was then thrown
    // away.
    QCOMPARE(g_created, 0);

    // What the rights grant still opens, and windows no menu item stands for are free.
    script.clear();
    QVERIFY(WindowRegistry::open(QStringLiteral("frmTH")));
    QVERIFY(WindowRegistry::open(QStringLiteral("ShowReport:21")));
    // No menu item names this window, so there is no right to check and it opens for everyone.
    WindowRegistry::add(QStringLiteral("frmAddGHJInfo"), [] { return new Dummy(QStringLiteral("frmAddGHJInfo")); });
    QVERIFY(WindowRegistry::open(QStringLiteral("frmAddGHJInfo")));
    QVERIFY(script.shown().isEmpty());
}

// area is the tab to select, mark the picture to click, right the single position taken away, and
// window the registry name that must stay closed until the right is given back.
void TestFrame::navigatorRefusesDisabledMark_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("window");
    QTest::newRow("goods receipt") << 4 << "imgMarkJHForm" << 7 << "frmJH";
    QTest::newRow("stock report of the purchasing area") << 4 << "imgMarkStock" << 43 << "ShowReport:41";
    QTest::newRow("wholesale sale") << 5 << "imgMarkBatchSale" << 24 << "frmBatchSaleForm";
    QTest::newRow("retail sale") << 6 << "imgMarkSale" << 20 << "frmSaleForm";
    // Loss and overflow bills are one family with two rights, 13 for member 0 and 15 for member 1,
    // so the check has to look at the member and not just the family.
    QTest::newRow("loss bills") << 7 << "imgMarkLoss" << 13 << "frmLossForm:0";
    QTest::newRow("overflow bills") << 7 << "imgMarkMove" << 15 << "frmLossForm:1";
    QTest::newRow("settings, under the settings submenu") << 8 << "imgMarkSystem" << 33 << "frmSetSysInfo";
    QTest::newRow("restore") << 8 << "imgMarkRestor" << 38 << "frmRestore";
}

void TestFrame::navigatorRefusesDisabledMark()
{
    QFETCH(int, area);
    QFETCH(QString, mark);
    QFETCH(int, right);
    QFETCH(QString, window);
    QString rights = allRights();
    // One right is removed from a full string, so no other missing right can be the cause of the
    // refusal.
    rights[right - 1] = QLatin1Char('0');
    frmMain *m = mainWith(rights);
    m->show();
    m->showNavigator(true);
    frmBack *nav = m->navigator();
    nav->tabClick(area);
    // The mark stays visible without the right; it is the click that is refused.
    QVERIFY(nav->mark(mark)->isVisible());
    Msg::Script script;
    nav->markClick(mark);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("你没有此权限！！")});
    QCOMPARE(script.shown()[0].title, QStringLiteral("提示"));
    // find looks without making anything, so this proves the refused click left no window behind.
    QVERIFY(!WindowRegistry::find(window));

    // With the right the same click opens the window.
    script.clear();
    gCurUser.RightIndex = allRights();
    // Applies the new string, as a second login would, to the same frame and navigator.
    m->SetMenu();
    nav->markClick(mark);
    QVERIFY(script.shown().isEmpty());
    QVERIFY(WindowRegistry::find(window));
}

// Report labels treat a missing right differently from marks: the captions still show, but a click
// is ignored without a message.
void TestFrame::navigatorReportLabels()
{
    QString rights = allRights();
    rights[43 - 1] = QLatin1Char('0');
    frmMain *m = mainWith(rights);
    m->show();
    m->showNavigator(true);
    frmBack *nav = m->navigator();
    nav->tabClick(7);
    QCOMPARE(nav->reportLabel(0)->text(), QStringLiteral("库存汇总报表"));
    QCOMPARE(nav->reportLabel(4)->text(), QStringLiteral("出库汇总报表"));
    // Without the stock reports the captions show but a click opens nothing.
    Msg::Script script;
    for (int i = 0; i < 6; ++i)
        nav->reportClick(i);
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(g_created, 0);

    nav->tabClick(4);
    // Label 2 opens ShowReport:21 in area 4. The same six labels serve every area, so an index
    // means something just together with the selected area.
    nav->reportClick(2);
    QVERIFY(WindowRegistry::find(QStringLiteral("ShowReport:21")));
    // A new login with the right lays the labels out again.
    gCurUser.RightIndex = allRights();
    m->SetMenu();
    // Area 4 is selected at this point, so this click really lays area 7 out with the new rights.
    // A click on the tab already selected would lay out nothing.
    nav->tabClick(7);
    nav->reportClick(1);
    QVERIFY(WindowRegistry::find(QStringLiteral("ShowReport:42")));
}

void TestFrame::navigatorTabsAndHighlight()
{
    frmMain *m = mainWith(allRights());
    m->show();
    m->showNavigator(true);
    frmBack *nav = m->navigator();
    QCOMPARE(nav->currentArea(), 4);
    // Going by the values checked here, a tab shows picture 4000 or 7000 when not selected and the
    // next number, 4001 or 7001, when selected.
    QCOMPARE(nav->pictureOf(nav->tab(4)), 4001);
    QCOMPARE(nav->pictureOf(nav->tab(7)), 7000);
    QCOMPARE(m->mdiArea()->subWindowList().first()->pos(), QPoint(0, 0));

    // Counts the layouts made so far; the same value after the next click proves the click was
    // ignored.
    const int laidOut = nav->layoutCount();
    nav->tabClick(4);   // the selected tab again: nothing is laid out
    QCOMPARE(nav->layoutCount(), laidOut);
    nav->tabClick(7);
    QCOMPARE(nav->currentArea(), 7);
    QCOMPARE(nav->pictureOf(nav->tab(4)), 4000);
    QCOMPARE(nav->pictureOf(nav->tab(7)), 7001);
    QVERIFY(nav->mark(QStringLiteral("imgMarkStock"))->isVisible());   // shared with the purchasing area
    // Positions are written as their original measures divided by 15: 9450 / 15 is 630 and 3840 /
    // 15 is 256 pixels.
    QCOMPARE(nav->mark(QStringLiteral("imgMarkStock"))->pos(), QPoint(9450 / 15, 3840 / 15));
    QVERIFY(!nav->mark(QStringLiteral("imgMarkJHForm"))->isVisible());

    // The first mark the mouse meets lights up; the next stays normal until the background.
    QLabel *pd = nav->mark(QStringLiteral("imgMarkPD"));
    QLabel *loss = nav->mark(QStringLiteral("imgMarkLoss"));
    // The events are sent by hand because no real pointer moves here. The same event object can be
    // sent several times, since sendEvent delivers at once and does not take ownership.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(pd, &enter);
    QApplication::sendEvent(loss, &enter);
    // The lit picture is one above the normal one, 7011 against 7010. The second mark keeps 7040
    // because a highlight is already held.
    QCOMPARE(nav->pictureOf(pd), 7011);
    QCOMPARE(nav->pictureOf(loss), 7040);
    QVERIFY(nav->isHighlighted());
    // Labels are not bound by that rule: this one turns blue while the mark is still lit.
    QApplication::sendEvent(nav->reportLabel(0), &enter);
    QVERIFY(nav->reportLabel(0)->styleSheet().contains(QLatin1String("blue")));
    // Moving over the bare background is what resets both the mark and the label, and frees the
    // highlight for the next mark.
    QTest::mouseMove(nav->background(), QPoint(300, 20));
    QCOMPARE(nav->pictureOf(pd), 7010);
    QVERIFY(!nav->isHighlighted());
    QVERIFY(nav->reportLabel(0)->styleSheet().contains(QLatin1String("black")));

    // Hiding and showing keeps the area.
    m->ChkShowN->setChecked(false);
    QVERIFY(!nav->isVisible());
    m->ChkShowN->setChecked(true);
    QVERIFY(nav->isVisible());
    // Hiding does not reset the navigator to area 4, where it started.
    QCOMPARE(nav->currentArea(), 7);
    // A click on a tab picture selects its area.
    QTest::mouseClick(nav->tab(8), Qt::LeftButton);
    QCOMPARE(nav->currentArea(), 8);
}

// tabsTopDown gives the visible tabs by their height on screen, not by number. Wholesale lacks
// area 6 and retail lacks area 5, and in both the tab of area 8 moves up to second place.
void TestFrame::navigatorOfEachEdition_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QList<int>>("tabsTopDown");
    QTest::addColumn<bool>("orderMark");
    QTest::addColumn<QList<int>>("iconsOfStockArea");
    QTest::newRow("full") << 2 << QList<int>{4, 5, 6, 7, 8} << true << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("wholesale") << 1 << QList<int>{4, 8, 5, 7} << true << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("retail") << 0 << QList<int>{4, 8, 6, 7} << false << QList<int>{0, 1, 2, 3, 4};
}

void TestFrame::navigatorOfEachEdition()
{
    QFETCH(int, edition);
    QFETCH(QList<int>, tabsTopDown);
    QFETCH(bool, orderMark);
    QFETCH(QList<int>, iconsOfStockArea);
    SetVersion(edition, 1, 6.1f);
    frmMain *m = mainWith(allRights());
    m->show();
    m->showNavigator(true);
    frmBack *nav = m->navigator();
    // The vertical position comes first in the pair, so that sorting the pairs orders the tabs
    // from top to bottom.
    QList<QPair<int, int>> shown;   // (top, area)
    for (int area = 4; area <= 8; ++area) {
        if (nav->tab(area)->isVisible())
            shown << qMakePair(nav->tab(area)->y(), area);
    }
    std::sort(shown.begin(), shown.end());
    QList<int> order;
    for (const auto &s : shown)
        order << s.second;
    QCOMPARE(order, tabsTopDown);
    // Checked in the area the navigator starts with. The settlement mark depends on this one: it
    // stands at 3660 / 15 = 244 pixels when the order mark shows, and at 6390 / 15 = 426 when it
    // does not.
    QCOMPARE(nav->mark(QStringLiteral("imgMarkOrderForm"))->isVisible(), orderMark);
    // The settlement mark moves to the order mark's column when that one shows.
    QCOMPARE(nav->mark(QStringLiteral("imgMarkJKForm"))->x(), (orderMark ? 3660 : 6390) / 15);
    QCOMPARE(nav->reportLabel(0)->isVisible(), edition != 0);
    // The icons and the transfer mark checked next belong to area 7, so the tab has to be changed
    // first.
    nav->tabClick(7);
    QList<int> icons;
    for (int i = 0; i < 6; ++i) {
        if (nav->reportIcon(i)->isVisible())
            icons << i;
    }
    QCOMPARE(icons, iconsOfStockArea);
    QCOMPARE(nav->mark(QStringLiteral("imgMarkTrans"))->isVisible(), edition != 0);
}

void TestFrame::navigatorBox()
{
    frmMain *m = mainWith(allRights());
    m->show();
    QVERIFY(m->ChkShowN->isChecked());
    QCOMPARE(m->ChkShowN->text(), QStringLiteral("显示导航图"));
    m->showNavigator(true);
    // Unticking hides the navigator at once. The setting is written later, when the box loses the
    // focus.
    m->ChkShowN->setChecked(false);
    QVERIFY(!m->navigator()->isVisible());
    // Leaving the box stores a changed value in the workstation settings.
    QFocusEvent out(QEvent::FocusOut);
    // sendEvent returns after the handler has run, so the setting and the file can be checked
    // straight away.
    QApplication::sendEvent(m->ChkShowN, &out);
    // The cast gives both sides the type of the setting, as QCOMPARE needs equal types.
    QCOMPARE(gSysPara.ShowNavigation, short(0));
    QFile ini(m_env->file(QStringLiteral("Velmora.Ini")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    // On failure the whole settings text is printed, which shows what was stored instead.
    QVERIFY2(text.contains("[Station]") && text.contains("ShowNavigation=0"), text.constData());
    m->ChkShowN->setChecked(true);
    QVERIFY(m->navigator()->isVisible());
    // The navigator's own close hides it and clears the box.
    m->navigator()->close();
    QVERIFY(!m->ChkShowN->isChecked());
    // Closing the navigator hides it without destroying it, so the pointer stays usable and
    // ticking the box can show it again.
    QVERIFY(m->navigator() && !m->navigator()->isVisible());
}

void TestFrame::exitNoKeepsFrameAndNavigator()
{
    frmMain *m = mainWith(allRights());
    m->show();
    m->showNavigator(true);
    WindowRegistry::open(QStringLiteral("frmJH"));
    Msg::Script script;
    // The answer is queued before close() runs, because the question is asked and answered inside
    // that call.
    script.answer(Msg::AnsNo);
    QVERIFY(!m->close());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("是否退出系统！！")});
    QCOMPARE(script.shown()[0].buttons, int(Msg::YesNo));
    QVERIFY(m->isVisible());
    // By the time the question is asked the documents have already closed, so answering no does
    // not bring frmJH back.
    QVERIFY(openDocuments(m).isEmpty());   // child windows go first and stay closed
    // The navigator was showing before the attempt, so it must be showing again after the refusal.
    QVERIFY(m->navigator()->isVisible());

    // With the box cleared the navigator stays hidden.
    m->ChkShowN->setChecked(false);
    script.answer(Msg::AnsNo);
    QVERIFY(!m->close());
    // The refused exit puts the navigator back according to the box and not in every case.
    QVERIFY(!m->navigator()->isVisible());

    // A document window that refuses to close stops the exit before the question.
    script.clear();
    // Added straight to the work area, without the registry, so the exit has to cope with windows
    // the registry does not know.
    auto *sub = m->mdiArea()->addSubWindow(new Stubborn);
    sub->show();
    QVERIFY(!m->close());
    // Documents are closed before the question, so one that refuses ends the attempt and the user
    // is not asked at all.
    QVERIFY(script.shown().isEmpty());
    // Deleted by hand: it would refuse the next close as well and block the exit tested below.
    delete sub;

    script.answer(Msg::AnsYes);
    QVERIFY(m->close());
    // The frame is deleted from the event loop after close() has returned, so wait for it.
    QTRY_VERIFY(!frmMain::exists());
}

void TestFrame::closeAllKeepsNavigator()
{
    frmMain *m = mainWith(allRights());
    m->show();
    m->showNavigator(true);
    WindowRegistry::open(QStringLiteral("frmJH"));
    WindowRegistry::open(QStringLiteral("ShowReport:41"));
    WindowRegistry::open(QStringLiteral("frmAbout"));
    auto *sub = m->mdiArea()->addSubWindow(new Stubborn);
    // Stubborn is not made by a factory, so it gets a name here for openDocuments to report.
    sub->widget()->setObjectName(QStringLiteral("stubborn"));
    sub->show();
    // False because one window refused. The refusal must not stop the others from being closed.
    QVERIFY(!m->CloseAllWindows());
    // The one that refused stays; every other closes.
    QCOMPARE(openDocuments(m), QStringList{QStringLiteral("stubborn")});
    // find still knows the window until its delayed deletion has run.
    QTRY_VERIFY(!WindowRegistry::find(QStringLiteral("frmAbout")));
    QVERIFY(m->navigator()->isVisible());
    QVERIFY(m->isVisible());
    delete sub;
}

// A window opened while another is maximised opens maximised too, filling
// the work area; among normal windows it opens with its frame. The navigator
// is never maximised: after 关闭所有窗口 it keeps its place, size and frame.
void TestFrame::windowsOpenInTheStateOfTheOthers()
{
    frmMain *m = mainWith(allRights());
    m->show();
    // Geometry is compared below, and it is settled only once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m));
    m->showNavigator(true);
    // The work area wraps each window in a frame, and the frame is the window's parent. State,
    // size and position belong to that frame.
    auto *nav = qobject_cast<QMdiSubWindow *>(m->navigator()->parentWidget());
    QVERIFY(nav);
    const QSize navSize = nav->size();
    const QRect area = m->mdiArea()->viewport()->rect();
    // Gives null for a null window and for one that is not in a frame, so a failed open shows as a
    // failed check and not as a crash.
    auto frameOf = [](QWidget *w) { return w ? qobject_cast<QMdiSubWindow *>(w->parentWidget()) : nullptr; };
    // Its own size, under a title bar.
    auto framed = [](QMdiSubWindow *s) { return s && !s->isMaximized() && s->widget()->geometry().top() > 0; };
    // Changes of state and layout are posted as events, and handling them may post more, so the
    // queue is emptied three times.
    auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };

    QMdiSubWindow *first = frameOf(WindowRegistry::open(QStringLiteral("frmJH")));
    QVERIFY(framed(first));
    // Maximising one window is all the setup needed: the next window has to take the state over by
    // itself.
    first->showMaximized();
    QMdiSubWindow *second = frameOf(WindowRegistry::open(QStringLiteral("ShowReport:41")));
    settle();
    QVERIFY(second && second->isMaximized());
    // Maximised also means filling the work area exactly, so the geometry is compared as well as
    // the state.
    QCOMPARE(second->geometry(), area);
    QCOMPARE(m->mdiArea()->activeSubWindow(), second);

    // The navigator brought forward stays as it is.
    m->mdiArea()->setActiveSubWindow(nav);
    settle();
    QVERIFY(framed(nav));
    // Bringing a window forward beside a maximised one is where it could take over that state, so
    // place and size are both compared with the start.
    QCOMPARE(nav->geometry(), QRect(QPoint(0, 0), navSize));

    Msg::Script script;
    QVERIFY(m->CloseAllWindows());
    settle();
    QVERIFY(nav->isVisible());
    QVERIFY(framed(nav));
    QCOMPARE(nav->geometry(), QRect(QPoint(0, 0), navSize));
    // Among no maximised windows the next one opens in its frame.
    QMdiSubWindow *third = frameOf(WindowRegistry::open(QStringLiteral("frmJH")));
    settle();
    QVERIFY(framed(third));
    // A check on the state alone would miss a window that is not maximised yet still as wide as
    // the work area.
    QVERIFY(third->width() < area.width());
}

void TestFrame::ownCloseTakesTheFrame_data()
{
    QTest::addColumn<bool>("byFrame");   // the frame's close box, else the window's own 退出
    QTest::addColumn<bool>("agrees");
    // Two ways to close times two answers from the window gives the four rows.
    QTest::newRow("退出, window closes") << false << true;
    QTest::newRow("退出, window refuses") << false << false;
    QTest::newRow("close box, window closes") << true << true;
    QTest::newRow("close box, window refuses") << true << false;
}

// A window's own 退出 closes it, and the frame the work area put it in goes
// with it; a window that refuses keeps both. Its questions come once either way.
void TestFrame::ownCloseTakesTheFrame()
{
    QFETCH(bool, byFrame);
    QFETCH(bool, agrees);
    frmMain *m = mainWith(allRights());
    m->show();
    int asked = 0;
    // The return type is spelled out because the lambda returns a pointer to its own local type,
    // while the registry works with QWidget pointers.
    WindowRegistry::add(QStringLiteral("frmAsks"), [&asked, agrees]() -> QWidget * {
        struct Asks : QWidget {
            int *asked = nullptr;
            bool agrees = true;
            void closeEvent(QCloseEvent *e) override
            {
                // Counts each time the window is asked, then accepts or refuses as the row says. A
                // real window would put its question to the user here.
                ++*asked;
                e->setAccepted(agrees);
            }
        };
        auto *w = new Asks;
        w->asked = &asked;
        w->agrees = agrees;
        return w;
    });
    // Guarded pointers, because agreeing to close deletes both the window and its frame; plain
    // pointers would dangle in the checks below.
    QPointer<QWidget> w = WindowRegistry::open(QStringLiteral("frmAsks"));
    QVERIFY(w);
    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(sub);
    // Whichever of the two is closed, the result must be the window's own answer.
    QCOMPARE(byFrame ? sub->close() : w->close(), agrees);
    // Closing the frame closes the window and the reverse, so a window could easily be asked
    // twice; a user would then see its question twice.
    QCOMPARE(asked, 1);
    if (agrees) {
        QTRY_VERIFY(!sub);
        QVERIFY(!w);
        QVERIFY(m->mdiArea()->subWindowList().isEmpty());
    } else {
        QVERIFY(sub->isVisible());
        QVERIFY(w->isVisible());
        // Removed outright, since a normal close would be refused.
        delete sub.data();
    }
}

void TestFrame::aboutAndHelp()
{
    frmMain *m = mainWith(allRights());
    m->show();
    m->runItem(QStringLiteral("mnuAbout"));
    auto *about = qobject_cast<frmAbout *>(WindowRegistry::find(QStringLiteral("frmAbout")));
    QVERIFY(about && about->isVisible());
    QCOMPARE(about->windowTitle(), QStringLiteral("关于"));
    // Edition name and version come from what InitVersion set in init.
    QCOMPARE(about->LblVer->text(), QStringLiteral("网络完整版  版本号：6.1"));
    QCOMPARE(about->cmdClose->text(), QStringLiteral("关闭(&C)"));
    about->cmdClose->click();
    QTRY_VERIFY(!WindowRegistry::find(QStringLiteral("frmAbout")));

    // Without the help file the user is told where it was looked for.
    Msg::Script script;
    // The test environment holds no help file, so this takes the path where the file is missing.
    m->runItem(QStringLiteral("mnuHelp"));
    QCOMPARE(script.shown().size(), 1);
    QVERIFY(script.shown()[0].text.contains(m_env->file(QStringLiteral("Corvalis.chm"))));
}

// Not a check: writes the picture of the main window for the documentation
// when CORVALIS_SCREENSHOT names the file.
void TestFrame::screenshot()
{
    const QString file = qEnvironmentVariable("CORVALIS_SCREENSHOT");
    // Without the variable the test is reported as skipped, neither passed nor failed.
    if (file.isEmpty())
        QSKIP("CORVALIS_SCREENSHOT not set");
    // The captions are Chinese, so a font with those characters is set before the frame is made.
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    gLocalServer = QStringLiteral(".");
    frmMain *m = mainWith(allRights());
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    // mainWith has already set the menus for its own test user, so they are set again after the
    // user is changed.
    m->SetMenu();
    m->setWindowTitle(GetAppCaption());
    m->resize(1100, 720);
    m->show();
    m->showNavigator(true);
    QVERIFY(m->grab().save(file));
}

// Test functions defined below this line run as well: they are found through the class's
// meta-object, not by their place in the file.
QTEST_MAIN(TestFrame)
void TestFrame::windowButtonMnemonicsWin()
{
    // A bill window's 保存(&S) against the menu's 系统(&S): Alt+S saves.
    WindowRegistry::add(QStringLiteral("frmBill"), [] {
        auto *w = new Dummy(QStringLiteral("frmBill"));
        auto *save = new QPushButton(QStringLiteral("保存(&S)"), w);
        // The name is how the test finds the button again after the registry has made the window.
        save->setObjectName(QStringLiteral("cmdSave"));
        save->move(10, 10);
        return w;
    });
    frmMain *m = mainWith(allRights());
    m->show();
    QVERIFY(QTest::qWaitForWindowExposed(m));
    QAction *systemMenu = nullptr;
    // The menu is looked up by its text now, because opening the bill window takes the ampersand
    // out of that text.
    for (QAction *a : m->menuBar()->actions())
        if (a->text() == QStringLiteral("系统(&S)"))
            systemMenu = a;
    QVERIFY(systemMenu);
    QWidget *bill = WindowRegistry::open(QStringLiteral("frmBill"));
    QVERIFY(bill);
    auto *save = bill->findChild<QPushButton *>(QStringLiteral("cmdSave"));
    int clicks = 0;
    connect(save, &QPushButton::clicked, [&clicks] { ++clicks; });
    QApplication::setActiveWindow(m);
    // The letter is still shown in the title but no longer marked as a shortcut, which leaves
    // Alt+S to the button.
    QCOMPARE(systemMenu->text(), QStringLiteral("系统(S)"));
    // A window's own shortcuts count while the focus is inside it.
    save->setFocus();
    // Sent to the button itself, so the key arrives where the focus is.
    QTest::keyClick(save, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(clicks, 1);
    // Closed, the menu has its letter back.
    m->mdiArea()->closeAllSubWindows();
    QCOMPARE(systemMenu->text(), QStringLiteral("系统(&S)"));
}

#include "tst_frame.moc"

void TestFrame::hiddenButtonKeepsMenuMnemonic()
{
    // A button the window hides (no right for it) takes no letter from the menu.
    WindowRegistry::add(QStringLiteral("frmBill"), [] {
        auto *w = new Dummy(QStringLiteral("frmBill"));
        auto *save = new QPushButton(QStringLiteral("保存(&S)"), w);
        // Hidden before the window opens, so the button must not count when the letters in use are
        // gathered.
        save->hide();
        return w;
    });
    frmMain *m = mainWith(allRights());
    m->show();
    QVERIFY(QTest::qWaitForWindowExposed(m));
    QVERIFY(WindowRegistry::open(QStringLiteral("frmBill")));
    QStringList titles;
    for (QAction *a : m->menuBar()->actions())
        titles << a->text();
    // All titles are printed on failure, which shows whether the letter was lost or the menu is
    // missing.
    QVERIFY2(titles.contains(QStringLiteral("系统(&S)")), qPrintable(titles.join(QLatin1Char(' '))));
}

// The same outcome is expected for three ways of closing, because each reaches the frame by a
// different path.
void TestFrame::closingGivesTheKeysToTheWindowBefore_data()
{
    QTest::addColumn<QString>("by");   // the window's own 退出, the frame's close box, or Ctrl+F4
    QTest::newRow("退出") << "exit";
    QTest::newRow("close box") << "frame";
    QTest::newRow("Ctrl+F4") << "keys";
}

// Three windows over the navigator, the first brought to the front again and
// closed: the one active before it (the last opened) takes over, not the
// navigator nor the next in the focus chain, and its Alt letter works.
void TestFrame::closingGivesTheKeysToTheWindowBefore()
{
    QFETCH(QString, by);
    // Counts the saves by window name, so a key that lands in the wrong window shows up under that
    // name. The factories refer to it, so it has to be declared before them and outlive the
    // windows.
    QHash<QString, int> saved;
    for (const QString &name : {QStringLiteral("frmA"), QStringLiteral("frmB"), QStringLiteral("frmC")})
        WindowRegistry::add(name, [name, &saved] {
            // All three windows carry the same Alt letter. Which of them reacts tells which one
            // has the keyboard.
            auto *w = new Dummy(name);
            auto *save = new QPushButton(QStringLiteral("保存(&S)"), w);
            save->move(10, 10);
            connect(save, &QPushButton::clicked, [name, &saved] { ++saved[name]; });
            return w;
        });
    frmMain *m = mainWith(allRights());
    m->show();
    m->showNavigator(true);
    QVERIFY(QTest::qWaitForWindowExposed(m));
    QApplication::setActiveWindow(m);
    QWidget *a = WindowRegistry::open(QStringLiteral("frmA"));
    QVERIFY(WindowRegistry::open(QStringLiteral("frmB")));
    QWidget *c = WindowRegistry::open(QStringLiteral("frmC"));
    // Opened in the order A, B, C and then A again, the window active before A is C. B would be
    // the answer if the next in the chain were taken.
    QCOMPARE(WindowRegistry::open(QStringLiteral("frmA")), a);
    QCOMPARE(activeDocument(m), a);

    auto *sub = qobject_cast<QMdiSubWindow *>(a->parentWidget());
    QVERIFY(sub);
    if (by == QLatin1String("keys")) {
        // Goes to whatever has the focus, as a real key would, and so also requires the focus to
        // be inside window A.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(!sub->isVisible());
    } else {
        // Closing by the frame or by the window itself must work at once and report success; the
        // key press above is waited for instead.
        QVERIFY(by == QLatin1String("frame") ? sub->close() : a->close());
    }
    QTRY_COMPARE(activeDocument(m), c);
    // Being active is not enough: the key reaches frmC's button just when the focus has moved into
    // that window too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(saved.value(QStringLiteral("frmC")), 1);
    QCOMPARE(saved.value(QStringLiteral("frmB")), 0);
}

namespace {
// Turns a missing focus into the word "nothing", so a failed comparison says so in plain text.
QString focusName()
{
    const QWidget *f = QApplication::focusWidget();
    return f ? f->objectName() : QStringLiteral("nothing");
}
}

// The flag is the second argument of WindowRegistry::open. It makes a difference just for a window
// that is already open.
void TestFrame::openingWindowTakesTheKeyboard_data()
{
    QTest::addColumn<bool>("keepBehind");
    QTest::newRow("in front") << false;
    QTest::newRow("shown") << true;
}

// A window that opens has the keyboard, in front or shown where it opens:
// on its first control that can take it, past a disabled date and a hidden
// box, or where it put the cursor itself. Brought forward again it gets its
// own last focus back; "shown" leaves an open window behind.
void TestFrame::openingWindowTakesTheKeyboard()
{
    QFETCH(bool, keepBehind);
    WindowRegistry::add(QStringLiteral("frmDates"), [] {
        auto *w = new Dummy(QStringLiteral("frmDates"));
        auto *box = new QVBoxLayout(w);
        auto *date = new QDateEdit(w);
        date->setObjectName(QStringLiteral("dtpStart"));
        // The disabled date and the hidden box come first in the layout, so the combo is the first
        // control that can take the focus.
        date->setEnabled(false);
        auto *hidden = new QLineEdit(w);
        hidden->setObjectName(QStringLiteral("txtHidden"));
        hidden->hide();
        auto *option = new QComboBox(w);
        option->setObjectName(QStringLiteral("cboClient"));
        option->addItems({QStringLiteral("全部库存"), QStringLiteral("有库存")});
        auto *grid = new QTableWidget(3, 2, w);
        grid->setObjectName(QStringLiteral("grdData"));
        box->addWidget(date);
        box->addWidget(hidden);
        box->addWidget(option);
        box->addWidget(grid);
        return w;
    });
    WindowRegistry::add(QStringLiteral("frmOwn"), [] {
        auto *w = new Dummy(QStringLiteral("frmOwn"));
        auto *box = new QVBoxLayout(w);
        auto *first = new QLineEdit(w);
        first->setObjectName(QStringLiteral("txtFirst"));
        auto *second = new QLineEdit(w);
        second->setObjectName(QStringLiteral("txtSecond"));
        box->addWidget(first);
        box->addWidget(second);
        // The window chooses its own focus before it is shown. Opening must respect that and not
        // move to txtFirst.
        second->setFocus();
        return w;
    });
    frmMain *m = mainWith(allRights());
    m->show();
    QVERIFY(QTest::qWaitForWindowExposed(m));
    QApplication::setActiveWindow(m);
    // The focus can be checked only while the main window is active, so wait until it is.
    QVERIFY(QTest::qWaitForWindowActive(m));

    QWidget *dates = WindowRegistry::open(QStringLiteral("frmDates"), keepBehind);
    QVERIFY(dates);
    // A newly opened window comes to the front in both rows.
    QCOMPARE(activeDocument(m), dates);
    QTRY_COMPARE(focusName(), QStringLiteral("cboClient"));
    // The clerk moves on to the rows.
    auto *grid = dates->findChild<QTableWidget *>();
    // Moves the focus away from the control that opening chose, so that the return below can tell
    // a remembered focus from a fresh choice.
    grid->setFocus();
    QCOMPARE(focusName(), QStringLiteral("grdData"));

    QWidget *own = WindowRegistry::open(QStringLiteral("frmOwn"), keepBehind);
    QVERIFY(own);
    QCOMPARE(activeDocument(m), own);
    QTRY_COMPARE(focusName(), QStringLiteral("txtSecond"));

    // The same window comes back in both rows; whether it also comes to the front is what the rest
    // checks.
    QCOMPARE(WindowRegistry::open(QStringLiteral("frmDates"), keepBehind), dates);
    if (keepBehind) {
        QCOMPARE(activeDocument(m), own);
        QCOMPARE(focusName(), QStringLiteral("txtSecond"));
        // The remaining checks need frmDates in front, which this row does not bring about.
        return;
    }
    QCOMPARE(activeDocument(m), dates);
    // The grid, where the clerk left off, and not cboClient, which a first opening would choose.
    QTRY_COMPARE(focusName(), QStringLiteral("grdData"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
    QTRY_VERIFY(!WindowRegistry::find(QStringLiteral("frmDates")));
    QTRY_COMPARE(activeDocument(m), own);
    // Closing hands the keyboard back to the window before it, again at that window's own last
    // focus.
    QTRY_COMPARE(focusName(), QStringLiteral("txtSecond"));
}
