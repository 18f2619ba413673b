#pragma once
// What the key table tests share: a session of the demo store's
// administrator at the head office with every window registered, the demo
// codes and bills the windows are filled with, and keys typed one by one
// into whatever holds the focus, as a clerk types them.
#include "BillWindow.h"
#include "DataEnv.h"
#include "DemoStore.h"
#include "FlexGrid.h"
#include "FormNoServer.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"
#include "RetailSale.h"
#include "Startup.h"
#include "TestSupport.h"
#include "WindowCatalog.h"
#include "WindowRegistry.h"
#include "frmBrow.h"
#include "frmMain.h"
#include "frmSelHelpWord.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QtTest>
#include <functional>
#include <memory>

namespace KeyTable {

inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The administrator of the demo store in `c`, logged in at the head office,
// on a 1024×768 screen with every window registered.
inline void logInDemoAdmin(Connection &c)
{
    InitVersion();
    gShopId = QStringLiteral("1000");
    gSysPara = SysParaInfo();
    gSysPara.ShopName = c.scalar(QStringLiteral("SELECT ShopName FROM SysInfo")).toString();
    gSysPara.BsSaleStockType = 3;
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    gCurUser.RightIndex = c.scalar(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = '0001'")).toString();
    WindowRegistry::clear();
    registerAllWindows();
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1024, 768));
}

// A fresh demo store in `store`, its administrator logged in as above.
inline void openDemoStore(std::unique_ptr<TestStore> &store)
{
    store = std::make_unique<TestStore>();
    QVERIFY(DemoStore::seed(store->conn()));
    logInDemoAdmin(store->conn());
}

// The main window maximized with the logged-in user's menus, and active.
inline void showMainWindow()
{
    frmMain *m = frmMain::instance();
    m->SetMenu();
    m->showMaximized();
    QVERIFY(QTest::qWaitForWindowActive(m));
}

// The drug picker takes its first row on Enter, as the clerk presses it. So
// does a list of bills: it opens on its first bill, and `listShown` (when
// given) hears of each list shown.
inline void pickersTakeFirstRow(const std::function<void()> &listShown = {})
{
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) {
        QVERIFY(p.Hflx->rows() > 1);
        p.Hflx->setFocus();
        QTest::keyClick(p.Hflx, Qt::Key_Return);
    };
    frmBrow::onShown = [listShown](frmBrow &b) {
        if (listShown)
            listShown();
        QVERIFY(b.grdData->rows() > 1);
        b.grdData->setFocus();
        QTest::keyClick(b.grdData, Qt::Key_Return);
    };
}

// The pickers left alone again, the main window and the registered windows
// gone, the store closed.
inline void closeDemoStore(std::unique_ptr<TestStore> &store)
{
    frmSelHelpWord::onShown = nullptr;
    frmBrow::onShown = nullptr;
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    store.reset();
}

inline QString focusName()
{
    QWidget *f = QApplication::focusWidget();
    return f ? QString::fromLatin1(f->metaObject()->className()) + QLatin1Char(' ') + f->objectName()
             : QStringLiteral("nothing");
}

// The grid's current cell is wholly in view while the grid has the focus.
inline void cursorInView(FlexGrid *g, const QString &after)
{
    if (g && QApplication::focusWidget() == g)
        QVERIFY2(g->colIsVisible(g->col()),
                 qPrintable(QStringLiteral("column %1 out of view after %2").arg(g->col()).arg(after)));
}

// Keys to the focused control, one by one: plain characters, and {Enter},
// {Esc}, {Down}, {Right}, {Tab}, {Backtab}, {F2}, {F4}, {Alt+Down} and {Alt+X} for
// those keys; while a list is dropped down its keys go to the list.
inline void typeKeys(FlexGrid *g, const QString &keys)
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // A dropped list takes the keys while it is open, as on a keyboard.
        QWidget *popup = QApplication::activePopupWidget();
        QWidget *focus = popup ? (popup->focusWidget() ? popup->focusWidget() : popup) : QApplication::focusWidget();
        QVERIFY2(focus, qPrintable(QStringLiteral("nothing has the focus before ") + keys.mid(i)));
        if (keys.at(i) == QLatin1Char('{')) {
            const qsizetype end = keys.indexOf(QLatin1Char('}'), i);
            const QString name = keys.mid(i + 1, end - i - 1);
            i = end;
            if (name == QLatin1String("Enter"))
                QTest::keyClick(focus, Qt::Key_Return);
            else if (name == QLatin1String("Esc"))
                QTest::keyClick(focus, Qt::Key_Escape);
            else if (name == QLatin1String("Down"))
                QTest::keyClick(focus, Qt::Key_Down);
            else if (name == QLatin1String("Right"))
                QTest::keyClick(focus, Qt::Key_Right);
            else if (name == QLatin1String("Tab"))
                QTest::keyClick(focus, Qt::Key_Tab);
            else if (name == QLatin1String("Backtab"))
                QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
            else if (name == QLatin1String("F2"))
                QTest::keyClick(focus, Qt::Key_F2);
            else if (name == QLatin1String("F4"))
                QTest::keyClick(focus, Qt::Key_F4);
            else if (name == QLatin1String("Alt+Down"))
                QTest::keyClick(focus, Qt::Key_Down, Qt::AltModifier);
            else if (name.startsWith(QLatin1String("Alt+")))
                QTest::keyClick(focus, Qt::Key(Qt::Key_A + (name.at(4).unicode() - 'A')), Qt::AltModifier);
            else
                QFAIL(qPrintable(QStringLiteral("unknown key ") + name));
        } else {
            // A pause before each character, longer than the key interval
            // initTestCase sets: what a code chooses may not hang on typing fast.
            QTest::keyClick(focus, keys.at(i).toLatin1(), Qt::NoModifier, 2);
        }
        cursorInView(g, keys.left(i + 1));
        if (QTest::currentTestFailed())
            return;
    }
}

// While it lives the session works at store `shopId`, the menus made for
// it; then at the store it worked at before. An empty id changes nothing.
class AtStore {
public:
    explicit AtStore(const QString &shopId) : m_before(gShopId), m_switched(!shopId.isEmpty())
    {
        if (!m_switched)
            return;
        gShopId = shopId;
        frmMain::instance()->SetMenu();
    }
    ~AtStore()
    {
        if (!m_switched)
            return;
        gShopId = m_before;
        frmMain::instance()->SetMenu();
    }
    AtStore(const AtStore &) = delete;
    AtStore &operator=(const AtStore &) = delete;

private:
    QString m_before;
    bool m_switched;
};

// Every question shown to `script` is answered yes.
inline void answerYes(Msg::Script &script)
{
    script.onShow = [&script](const Msg::Request &r) {
        if (r.buttons != Msg::OK)
            script.answer(Msg::AnsYes);
    };
}

// What the boxes shown to `script` told the clerk (the ones that ask
// nothing: a refused value, "choose … first").
inline QStringList toldOff(const Msg::Script &script)
{
    QStringList told;
    for (const Msg::Request &r : script.shown())
        if (r.buttons == Msg::OK)
            told << r.text;
    return told;
}

// The window menu item `item` opens in the work area, holding the
// keyboard; null, the test failed, when the item is missing or the window
// has not the keys.
inline QWidget *openByMenu(const QString &item)
{
    QAction *action = frmMain::instance()->menuItem(item);
    if (!action || !action->isEnabled()) {
        QTest::qFail(qPrintable(item + QStringLiteral(" is not there")), __FILE__, __LINE__);
        return nullptr;
    }
    action->trigger();
    settle();
    QMdiSubWindow *sub = frmMain::instance()->mdiArea()->activeSubWindow();
    QWidget *w = sub ? sub->widget() : nullptr;
    if (!w) {
        QTest::qFail("no window opened", __FILE__, __LINE__);
        return nullptr;
    }
    if (!QTest::qWaitFor([w] { return QApplication::focusWidget() && w->isAncestorOf(QApplication::focusWidget()); })) {
        QTest::qFail(qPrintable(QStringLiteral("the window has not the keyboard, ") + focusName() + QStringLiteral(" has")),
                     __FILE__, __LINE__);
        return nullptr;
    }
    return w;
}

// The bill window menu item `item` opens, as openByMenu.
inline BillWindow *openBillWindow(const QString &item)
{
    QWidget *w = openByMenu(item);
    auto *bill = qobject_cast<BillWindow *>(w);
    if (w && !bill)
        QTest::qFail(qPrintable(QStringLiteral("no bill window opened but ") + QString::fromLatin1(w->metaObject()->className())),
                     __FILE__, __LINE__);
    return bill;
}

// Every work window of the main window gone, unsaved bills dropped unasked.
inline void closeWorkWindows()
{
    QList<QPointer<QWidget>> open;
    for (QMdiSubWindow *s : frmMain::instance()->mdiArea()->subWindowList()) {
        if (auto *bill = qobject_cast<BillWindow *>(s->widget()))
            bill->setChanged(false);
        open << s;
    }
    for (const QPointer<QWidget> &w : open)
        delete w.data();
    settle();
}

// `text` with each "%key%" of `values` replaced by its value.
inline QString fill(QString text, const QMap<QString, QString> &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text.replace(QLatin1Char('%') + it.key() + QLatin1Char('%'), it.value());
    return text;
}

// The first value `sql` gives over the store, trimmed.
inline QString firstOf(Connection &c, const QString &sql, const QVariantList &args = {})
{
    return c.scalar(sql, args).toString().trimmed();
}

// The demo store's codes the bills use, named in `demo`: "drug", a drug kept
// in a stock room, not a bundle (every drug here is kept by batch); its
// default unit as "unit" ("code-name", as a unit list shows it) and as
// "unitcode", and its smallest unit's code "minunit"; "room", a room that
// holds it, and "batch", its first batch there; "room2", another room;
// "client", the wholesale client 康泰诊所; "bdrug", a drug sold by batch from
// wholesale stock; "gift", a drug in the gift stock; "sale", a checked
// wholesale sale to the client; "branch", a branch store; "supplier", the
// first supplier.
inline void findDemoCodes(Connection &c, QMap<QString, QString> &demo)
{
    auto d = [&demo](const char *key) { return demo.value(QLatin1String(key)); };
    // The first drug kept in a stock room, not a bundle, that meets `also`.
    auto keptDrug = [&c](const char *also) {
        return firstOf(c, QStringLiteral("SELECT S.MediID FROM Stock S JOIN MediInfo M ON M.MediID = S.MediID "
                                         "JOIN StockList L ON L.StockID = S.StockID "
                                         "WHERE %1M.IsBind = 0 AND S.MinConvert > 0 ORDER BY S.MediID LIMIT 1")
                                 .arg(QLatin1String(also)));
    };
    demo[QStringLiteral("drug")] = keptDrug("");
    demo[QStringLiteral("unit")] =
        firstOf(c, QStringLiteral("SELECT TRIM(U.UnitID) || '-' || TRIM(U.UnitName) FROM MediInfo M "
                                  "JOIN MediUnit U ON U.UnitID = M.DefaultUnit WHERE M.MediID = ?"),
                {d("drug")});
    demo[QStringLiteral("unitcode")] = d("unit").section(QLatin1Char('-'), 0, 0);
    demo[QStringLiteral("minunit")] =
        firstOf(c, QStringLiteral("SELECT D.UnitID FROM MediInfo M JOIN UnitConvertDetail D ON D.UnitConvertId = M.UnitConvertID "
                                  "WHERE M.MediID = ? AND D.Levels = 1"),
                {d("drug")});
    demo[QStringLiteral("room")] =
        firstOf(c, QStringLiteral("SELECT StockID FROM Stock WHERE MediID = ? AND MinConvert > 0 ORDER BY StockID LIMIT 1"),
                {d("drug")});
    demo[QStringLiteral("batch")] =
        firstOf(c, QStringLiteral("SELECT BatchNo FROM Stock WHERE MediID = ? AND StockID = ? AND MinConvert > 0 "
                                  "ORDER BY BatchNo LIMIT 1"),
                {d("drug"), d("room")});
    demo[QStringLiteral("room2")] =
        firstOf(c, QStringLiteral("SELECT StockID FROM StockList WHERE StockID <> ? ORDER BY StockID LIMIT 1"), {d("room")});
    demo[QStringLiteral("client")] = firstOf(c, QStringLiteral("SELECT ClientID FROM Client WHERE ClientName = '康泰诊所'"));
    demo[QStringLiteral("bdrug")] = keptDrug("M.BatchSale = 1 AND ");
    demo[QStringLiteral("gift")] =
        firstOf(c, QStringLiteral("SELECT Z.MediID FROM StockZp Z INNER JOIN MediInfo M ON M.MediID = Z.MediID "
                                  "WHERE M.IsBind = 0 AND Z.MinConvert > 0 ORDER BY Z.MediID LIMIT 1"));
    demo[QStringLiteral("sale")] =
        firstOf(c, QStringLiteral("SELECT BSFormNO FROM BSForm WHERE ClientID = ? AND CheckerID <> '' ORDER BY BSFormNO"),
                {d("client")});
    demo[QStringLiteral("branch")] =
        firstOf(c, QStringLiteral("SELECT FdID FROM FdInfo WHERE FdID <> '1000' AND FdType = 0 ORDER BY FdID"));
    demo[QStringLiteral("supplier")] = firstOf(c, QStringLiteral("SELECT GHSID FROM GHS ORDER BY GHSID"));
}

// A checked receipt of the supplier, named `key` in `demo`: `quantity` of
// the drug in its default unit, batch `batch` expiring at the end of 2028,
// into the room at `price` each, to be sold at `salePrice`; `owed` of it is
// still to be paid.
inline void addReceipt(Connection &c, QMap<QString, QString> &demo, const QString &key, const QString &batch, int price,
                       int quantity, int salePrice, int owed)
{
    auto d = [&demo](const char *k) { return demo.value(QLatin1String(k)); };
    auto v = [](int n) { return Money::fromInt(n).toStored(); };
    Transaction t(c);
    const QString no = FormNoServer::drawBillNo(c, QStringLiteral("JH"), QStringLiteral("1000"), QDate::currentDate());
    demo[key] = no;
    QCOMPARE(DataEnv::instance().execute(QStringLiteral("JHFormAdd"),
                                         {no, QString(), d("supplier"), QString(), QVariant::fromValue(Money::fromInt(owed)),
                                          QStringLiteral("0001"), QString(), 1, 0, QDateTime::currentDateTime(),
                                          QStringLiteral("1"), QString(), QStringLiteral("公司进货")}),
             0);
    Procedures::call(c, QStringLiteral("hsp_JHFormDetailAdd"),
                     {no, d("drug"), batch, d("unitcode"), QDate(2028, 12, 31), v(price), v(quantity), QStringLiteral("0001"), 0,
                      QStringLiteral("合格"), QStringLiteral("合格"), d("room"), v(salePrice)});
    QCOMPARE(DataEnv::instance().execute(QStringLiteral("JHFormCheck"), {no, QStringLiteral("0001"), 0}), 0);
    t.commit();
}

// A confirmed counter sale of 2 of the drug from the room at 6, named `key`
// in `demo`; `key` + "Typed" names its number as the clerk types it (the box
// shows the sale prefix "SF" already).
inline void addCounterSale(Connection &c, QMap<QString, QString> &demo, const QString &key)
{
    RetailSale::Header h;
    h.userId = QStringLiteral("0001");
    h.salerId = QStringLiteral("0001");
    h.stockId = demo.value(QStringLiteral("room"));
    h.saleTime = QDateTime::currentDateTime();
    h.saleType = QStringLiteral("0");
    h.discountRate = Money::fromInt(100);
    RetailSale::Line l;
    l.mediId = demo.value(QStringLiteral("drug"));
    l.batchNo = demo.value(QStringLiteral("batch"));
    l.unitId = demo.value(QStringLiteral("unitcode"));
    l.salePrice = Money::fromInt(6);
    l.quantity = Money::fromInt(2);
    l.discountRate = Money::fromInt(100);
    l.stockId = h.stockId;
    l.salerId = h.salerId;
    const RetailSale::Result r = RetailSale::confirmSale(c, h, {l}, {});
    QVERIFY2(r.outcome == RetailSale::Outcome::Checked, qPrintable(r.error));
    demo[key] = r.formNo;
    demo[key + QStringLiteral("Typed")] = r.formNo.mid(2);
}

// At the branch, named "confirmed" in `demo`: a checked confirmation of 12
// of the drug (batch and smallest unit as above) sent from the head office's
// second room, the goods in the room.
inline void addBranchConfirmation(Connection &c, QMap<QString, QString> &demo)
{
    auto d = [&demo](const char *key) { return demo.value(QLatin1String(key)); };
    auto v = [](int n) { return Money::fromInt(n).toStored(); };
    const QDate today = QDate::currentDate();
    const QString confirmed = FormNoServer::drawBillNo(c, QStringLiteral("AC"), d("branch"), today);
    const QString transfer = FormNoServer::drawBillNo(c, QStringLiteral("FD"), QStringLiteral("1000"), today);
    demo[QStringLiteral("confirmed")] = confirmed;
    c.exec(QStringLiteral("INSERT INTO FdAcTransform (ACFormNo, TransFormNo, FdStock, FromFd, ToFd, CreateDate, Memo, UserID, "
                          "FdCheckFlag, DBMoney) VALUES (?, ?, ?, '1000', ?, CURRENT_TIMESTAMP, '', '0001', '0001', ?)"),
           {confirmed, transfer, d("room"), d("branch"), v(12)});
    c.exec(QStringLiteral("INSERT INTO FdAcTransformdetail (ACFormNo, TransFormNo, MediID, BatchNo, UnitID, Quantity, SalePrice, "
                          "BatchPrice, CostPrice, UsefulDate, StockID, FromStockID, THQuan, MinConvert, BaseConvert, "
                          "MaxConvert, MinTHQuan, BaseTHQuan, MaxTHQuan) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '2028-06-30', ?, ?, 0, ?, 0, 0, 0, 0, 0)"),
           {confirmed, transfer, d("drug"), d("batch"), d("minunit"), v(12), v(2), v(1), v(1), d("room"), d("room2"), v(12)});
}

// The bills the bill windows are filled against, named in `demo` beside the
// codes of findDemoCodes: "owed", a checked receipt of the supplier with 100
// still to pay, and "bsopen", an open wholesale sale of the client with more
// than 80 to pay, for the settlements to pay 80 of; "receipt", a checked
// receipt of 10 of the drug, batch THB1, at 5, to return to the supplier;
// "retailsale", a counter sale to take back (see addCounterSale);
// "confirmed", the branch's confirmation to return goods from.
inline void addBillsToFill(Connection &c, QMap<QString, QString> &demo)
{
    addReceipt(c, demo, QStringLiteral("owed"), QStringLiteral("K2601"), 100, 1, 120, 100);
    if (QTest::currentTestFailed())
        return;
    addReceipt(c, demo, QStringLiteral("receipt"), QStringLiteral("THB1"), 5, 10, 8, 0);
    if (QTest::currentTestFailed())
        return;
    demo[QStringLiteral("bsopen")] =
        firstOf(c, QStringLiteral("SELECT FormNo FROM vBSBTJKInfo WHERE ClientID = ? AND FormNo LIKE 'BS%' AND RestMoney > ? "
                                  "ORDER BY FormNo"),
                {demo.value(QStringLiteral("client")), Money::fromInt(80).toStored()});
    addCounterSale(c, demo, QStringLiteral("retailsale"));
    if (QTest::currentTestFailed())
        return;
    addBranchConfirmation(c, demo);
}

// Every name of `demo` stands for something found.
inline void allFound(const QMap<QString, QString> &demo)
{
    for (auto it = demo.cbegin(); it != demo.cend(); ++it)
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
}

} // namespace KeyTable
