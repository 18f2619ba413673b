// Every registered window as a user meets it on a 1024×768 screen: opened
// through the window registry inside the main window, on the demo store. Each
// shows all its controls, none drawn over another, a bill number fits its box
// and its column, and 退出 closes the window with its frame.
#include "BillWindow.h"
#include "DemoStore.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Startup.h"
#include "TestSupport.h"
#include "WindowCatalog.h"
#include "WindowRegistry.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryFile>
#include <QToolBar>
#include <QtTest>
#include <memory>

namespace {
// A bill number as the store draws them: two letters and eighteen digits.
const QString kBillNo = QStringLiteral("JK202612141000000110");

// Controls whose inside the control lays out itself; containers are walked.
bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || (qobject_cast<const QAbstractScrollArea *>(w) && !qobject_cast<const QScrollArea *>(w))
        || qobject_cast<const QLabel *>(w) || qobject_cast<const QToolBar *>(w)
        || qobject_cast<const QProgressBar *>(w) || qobject_cast<const QTabBar *>(w)
        || qobject_cast<const QStatusBar *>(w) || qobject_cast<const QHeaderView *>(w);
}

QString nameOf(const QWidget *w)
{
    QString text;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    else if (auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    QString n = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        n += QLatin1Char(' ') + w->objectName();
    if (!text.isEmpty())
        n += QStringLiteral(" \"") + text.left(16) + QLatin1Char('"');
    return n;
}

QString rectText(const QRect &r)
{
    return QStringLiteral("(%1,%2 %3×%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether a frame-like sibling is drawn around another one (a frame behind
// its controls): it holds it when it covers it wholly.
bool holds(const QWidget *outer, const QWidget *inner)
{
    return !isControl(outer) && outer->geometry().contains(inner->geometry());
}

void walk(const QWidget *parent, bool scrolled, QStringList &faults)
{
    QList<const QWidget *> shown;
    for (const QObject *o : parent->children()) {
        auto *w = qobject_cast<const QWidget *>(o);
        if (!w || w->isWindow() || !w->isVisible() || w->geometry().isEmpty())
            continue;   // a control of no size draws nothing
        if (qobject_cast<const QMdiSubWindow *>(parent) && qobject_cast<const QMdiSubWindow *>(parent)->widget() != w)
            continue;   // the frame's own title buttons
        shown << w;
        if (!scrolled && !parent->rect().contains(w->geometry()))
            faults << QStringLiteral("%1 %2 lies outside %3 %4")
                          .arg(nameOf(w), rectText(w->geometry()), nameOf(parent), rectText(parent->rect()));
        if (auto *bar = qobject_cast<const QToolBar *>(w)) {
            for (const QObject *c : bar->children()) {
                auto *ext = qobject_cast<const QWidget *>(c);
                if (ext && ext->objectName() == QLatin1String("qt_toolbar_ext_button") && ext->isVisible())
                    faults << QStringLiteral("%1 hides buttons behind »").arg(nameOf(w));
            }
        }
        if (auto *date = qobject_cast<const QAbstractSpinBox *>(w); date && date->width() < date->minimumSizeHint().width())
            faults << QStringLiteral("%1 is %2 px wide, its text needs %3")
                          .arg(nameOf(w)).arg(date->width()).arg(date->minimumSizeHint().width());
        // A caption is read whole: a label or button narrower than its text
        // shows it cut.
        if (auto *label = qobject_cast<const QLabel *>(w); label && !label->wordWrap() && !label->text().isEmpty()
            && label->textFormat() != Qt::RichText && !Qt::mightBeRichText(label->text())
            && label->width() < label->minimumSizeHint().width())
            faults << QStringLiteral("%1 is %2 px wide, its text needs %3")
                          .arg(nameOf(w)).arg(label->width()).arg(label->minimumSizeHint().width());
        if (auto *button = qobject_cast<const QAbstractButton *>(w); button && !button->text().isEmpty()
            && !qobject_cast<const QToolBar *>(parent)) {
            // A push button's style asks a width of its own beyond the caption.
            const QString caption = QString(button->text()).remove(QLatin1Char('&'));
            const int need = qobject_cast<const QPushButton *>(w)
                ? button->fontMetrics().horizontalAdvance(caption) + button->fontMetrics().averageCharWidth()
                : button->minimumSizeHint().width();
            if (button->width() < need)
                faults << QStringLiteral("%1 is %2 px wide, its caption needs %3")
                              .arg(nameOf(w)).arg(button->width()).arg(need);
        }
        if (auto *area = qobject_cast<const QScrollArea *>(w)) {
            if (area->widget())
                walk(area->widget(), true, faults);
        } else if (!isControl(w)) {
            walk(w, false, faults);
        }
    }
    for (int i = 0; i < shown.size(); ++i) {
        for (int j = i + 1; j < shown.size(); ++j) {
            const QWidget *a = shown[i];
            const QWidget *b = shown[j];
            if (!a->geometry().intersects(b->geometry()) || holds(a, b) || holds(b, a))
                continue;
            faults << QStringLiteral("%1 %2 overlaps %3 %4")
                          .arg(nameOf(a), rectText(a->geometry()), nameOf(b), rectText(b->geometry()));
        }
    }
}

// Bill number boxes and columns: 20 characters of their font.
void checkBillNumbers(const QWidget *form, QStringList &faults)
{
    for (const QLineEdit *box : form->findChildren<QLineEdit *>()) {
        if (!box->objectName().contains(QLatin1String("FormNo"), Qt::CaseInsensitive) || !box->isVisible())
            continue;
        const int frame = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QMargins m = box->textMargins();
        const int room = box->width() - 2 * frame - 4 - m.left() - m.right();
        const int need = box->fontMetrics().horizontalAdvance(kBillNo);
        if (room < need)
            faults << QStringLiteral("%1 holds %2 px of text, a bill number needs %3").arg(nameOf(box)).arg(room).arg(need);
    }
    static const QRegularExpression caption(QStringLiteral("单号|单据号|单据编号"));
    for (const QTableView *grid : form->findChildren<QTableView *>()) {
        if (!grid->isVisible() || !grid->model())
            continue;
        auto *flex = qobject_cast<const FlexGrid *>(grid);
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            const QString head = flex && flex->rows() > 0
                ? flex->textMatrix(0, c)
                : grid->model()->headerData(c, Qt::Horizontal).toString();
            if (!head.contains(caption) || grid->isColumnHidden(c) || grid->columnWidth(c) == 0)
                continue;
            const int room = grid->columnWidth(c) - 6;
            const int need = grid->fontMetrics().horizontalAdvance(kBillNo);
            if (room < need)
                faults << QStringLiteral("%1 column %2 \"%3\" holds %4 px, a bill number needs %5")
                              .arg(nameOf(grid)).arg(c).arg(head).arg(room).arg(need);
        }
    }
}

// The frame a window shows in: its work-area frame, or itself as a dialog.
QWidget *frameOf(QWidget *form)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        return sub;
    return form;
}

// The button or toolbar action of a window that reads 退出.
bool pressExit(QWidget *form)
{
    for (QAbstractButton *b : form->findChildren<QAbstractButton *>()) {
        if (b->isVisible() && b->isEnabled() && b->text().startsWith(QStringLiteral("退出"))) {
            b->click();
            return true;
        }
    }
    for (QAction *a : form->findChildren<QAction *>()) {
        if (a->isEnabled() && a->text().startsWith(QStringLiteral("退出"))) {
            a->trigger();
            return true;
        }
    }
    return false;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
}

class TestWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void settlementKeyOverAHalfEnteredSale();
    void everyWindowShowsItsControls_data() { windows(); }
    void everyWindowShowsItsControls();
    void exitClosesWindowAndFrame_data() { windows(); }
    void exitClosesWindowAndFrame();

private:
    void windows();
    QWidget *open(const QString &name);
    std::unique_ptr<TestStore> m_store;
};

void TestWindows::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    QVERIFY(DemoStore::seed(m_store->conn()));
    InitVersion();
    gShopId = QStringLiteral("1000");
    gSysPara = SysParaInfo();
    gSysPara.ShopName = m_store->conn().scalar(QStringLiteral("SELECT ShopName FROM SysInfo")).toString();
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    gCurUser.RightIndex =
        m_store->conn().scalar(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = '0001'")).toString();
    WindowRegistry::clear();
    registerAllWindows();
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1024, 768));
    frmMain *m = frmMain::instance();
    m->SetMenu();
    m->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(m));
}

void TestWindows::cleanupTestCase()
{
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    m_store.reset();
}

void TestWindows::cleanup()
{
    Msg::Script script;   // a window asks nothing more here
    QList<QPointer<QWidget>> open;
    for (QMdiSubWindow *s : frmMain::instance()->mdiArea()->subWindowList())
        open << s;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != frmMain::instance() && w->isVisible() && !w->parentWidget())
            open << w;
    for (const QPointer<QWidget> &w : open)
        delete w.data();
    settle();
}

// F2 is the cashier's settlement wherever the cashier is: over a sale being
// typed it opens the settlement beside it, and the sale stays as it was,
// line, open value and all, to be finished afterwards.
void TestWindows::settlementKeyOverAHalfEnteredSale()
{
    Msg::Script script;
    auto *sale = qobject_cast<BillWindow *>(open(QStringLiteral("frmSaleForm")));
    QVERIFY(sale);
    FlexGrid *grid = sale->findChild<FlexGrid *>(QStringLiteral("grdData"));
    QVERIFY(grid);
    grid->setTextMatrix(1, 1, QStringLiteral("D-HALF"));
    grid->setRows(3);
    grid->setRow(1);
    grid->setCol(9);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_5);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != grid);
    QTest::keyClick(editor, Qt::Key_F2);
    settle();
    QWidget *settlement = WindowRegistry::find(QStringLiteral("FrmSkyjs"));
    QVERIFY(settlement && settlement->isVisible());
    QVERIFY(sale->isVisible());
    QCOMPARE(grid->textMatrix(1, 1), QStringLiteral("D-HALF"));
    QVERIFY(script.texts().isEmpty());
}

// Every window the registry knows: the menu's windows (families with the
// menu's arguments) and every single window registered.
void TestWindows::windows()
{
    QTest::addColumn<QString>("name");
    QStringList seen;
    auto add = [&](const QString &name) {
        if (name.isEmpty() || !WindowRegistry::has(name) || seen.contains(name, Qt::CaseInsensitive))
            return;
        seen << name;
        QTest::newRow(qPrintable(name)) << name;
    };
    for (const QString &item : MenuRights::allItems())
        add(MenuRights::windowOf(item));
    for (const QString &name : WindowRegistry::names())
        add(name);
}

QWidget *TestWindows::open(const QString &name)
{
    QWidget *w = WindowRegistry::open(name);
    settle();
    return w;
}

void TestWindows::everyWindowShowsItsControls()
{
    QFETCH(QString, name);
    Msg::Script script;
    QWidget *form = open(name);
    QVERIFY(form);
    QVERIFY(form->isVisible());
    QStringList faults;
    QWidget *frame = frameOf(form);
    // The frame lies on the screen, inside the work area when it is in one.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(frame)) {
        const QRect area = sub->mdiArea()->viewport()->rect();
        if (!area.contains(sub->geometry()))
            faults << QStringLiteral("frame %1 lies outside the work area %2")
                          .arg(rectText(sub->geometry()), rectText(area));
        walk(sub, false, faults);
    } else {
        walk(form, false, faults);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        if (!screen.contains(frame->frameGeometry()))
            faults << QStringLiteral("window %1 lies outside the screen").arg(rectText(frame->frameGeometry()));
    }
    checkBillNumbers(form, faults);
    // Two buttons of one window on one key run neither.
    QHash<QString, QString> keys;
    for (const QAbstractButton *b : form->findChildren<QAbstractButton *>()) {
        const QString key = b->shortcut().toString();
        if (key.isEmpty() || !b->isVisibleTo(form))
            continue;
        if (keys.contains(key))
            faults << QStringLiteral("%1 and %2 share %3").arg(keys.value(key), nameOf(b), key);
        else
            keys.insert(key, nameOf(b));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
}

void TestWindows::exitClosesWindowAndFrame()
{
    QFETCH(QString, name);
    QPointer<QWidget> form;
    {
        Msg::Script opening;
        form = open(name);
    }
    QVERIFY(form);
    QPointer<QWidget> frame = frameOf(form);
    Msg::Script script;
    if (!pressExit(form))
        QSKIP("no 退出 in this window");
    settle();
    // Nothing was typed: an untouched window closes without a question.
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    QVERIFY(!form || !form->isVisible());
    QVERIFY2(!frame || !frame->isVisible(), "the window's frame stays open");
    QVERIFY(!WindowRegistry::find(name) || !WindowRegistry::find(name)->isVisible());
}

// The screen is a 1024×768 one, as the smallest the store's counters use.
int main(int argc, char **argv)
{
    QTemporaryFile config;
    config.setFileTemplate(QDir::tempPath() + QStringLiteral("/corvalis-screen-XXXXXX.json"));
    if (!config.open())
        return 2;
    config.write(R"({"screens":[{"name":"counter","x":0,"y":0,"width":1024,"height":768,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    TestWindows t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_windows.moc"
