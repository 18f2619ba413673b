// Every registered window as a user meets it on a 1024×768 screen: opened
// through the window registry inside the main window, on the demo store. Each
// shows all its controls, none drawn over another, a bill number of any kind
// fits its box, its column and its tree node, and 退出 closes the window with
// its frame.
#include "BillWindow.h"
#include "CounterScreen.h"
#include "DemoStore.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Startup.h"
#include "TestSupport.h"
#include "WindowCatalog.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmSaleForm.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryFile>
#include <QTimer>
#include <QTreeView>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {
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

// The widest bill number the store draws, in a font: any kind's two letters
// and eighteen digits.
int billNoWidth(const QFontMetrics &fm)
{
    int widest = 0;
    for (int kind = 1; kind <= 28; ++kind)
        widest = std::max(widest, fm.horizontalAdvance(FormNoPrefix(kind) + QStringLiteral("202612150000021000")));
    return widest;
}

// Bill number boxes, columns and tree nodes show a whole number of any kind.
void checkWholeBillNumbers(const QWidget *form, QStringList &faults)
{
    for (const QLineEdit *box : form->findChildren<QLineEdit *>()) {
        if (!box->objectName().contains(QLatin1String("FormNo"), Qt::CaseInsensitive) || !box->isVisible())
            continue;
        const int frame = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QMargins m = box->textMargins();
        const int room = box->width() - 2 * frame - 4 - m.left() - m.right();
        const int need = billNoWidth(box->fontMetrics());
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
            const int need = billNoWidth(grid->fontMetrics());
            if (room < need)
                faults << QStringLiteral("%1 column %2 \"%3\" holds %4 px, a bill number needs %5")
                              .arg(nameOf(grid)).arg(c).arg(head).arg(room).arg(need);
        }
    }
    // A node naming a bill shows it inside the tree, as the tree stands.
    static const QRegularExpression billNo(QStringLiteral("[A-Z]{2}[0-9]{18}"));
    for (const QTreeView *tree : form->findChildren<QTreeView *>()) {
        if (!tree->isVisible() || !tree->model())
            continue;
        std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
            for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
                const QModelIndex i = tree->model()->index(r, 0, parent);
                const QString text = i.data().toString();
                if (text.contains(billNo) && !tree->isRowHidden(r, parent) && (!parent.isValid() || tree->isExpanded(parent))) {
                    const QRect at = tree->visualRect(i);
                    const int need = tree->fontMetrics().horizontalAdvance(text) + 6
                        + (i.data(Qt::DecorationRole).isNull() ? 0 : tree->iconSize().width() + 4);
                    const int room = std::min(at.width(), tree->viewport()->width() - at.left());
                    if (room < need)
                        faults << QStringLiteral("%1 node \"%2\" has %3 px, it needs %4").arg(nameOf(tree), text).arg(room).arg(need);
                }
                visit(i);
            }
        };
        visit(QModelIndex());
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

// The receivers of the shortcut events a key makes; the events stop here, so
// the key runs nothing.
class ShortcutSpy : public QObject {
public:
    ShortcutSpy() { qApp->installEventFilter(this); }
    ~ShortcutSpy() override { qApp->removeEventFilter(this); }
    QList<QPointer<QObject>> receivers;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Shortcut)
            return false;
        receivers << o;
        return true;
    }
};

bool inside(const QObject *o, const QWidget *form)
{
    if (auto *w = qobject_cast<const QWidget *>(o))
        return w == form || form->isAncestorOf(w);
    if (auto *a = qobject_cast<const QAction *>(o)) {
        for (const QObject *x : a->associatedObjects())
            if (qobject_cast<const QWidget *>(x) && inside(x, form))
                return true;
        return false;
    }
    if (auto *s = qobject_cast<const QShortcut *>(o))
        return s->parent() && inside(s->parent(), form);
    return false;
}

QChar letterOf(const QKeySequence &k)
{
    if (k.count() != 1 || k[0].keyboardModifiers() != Qt::AltModifier)
        return QChar();
    const QString key = QKeySequence(k[0].key()).toString();
    return key.size() == 1 ? key.at(0).toUpper() : QChar();
}

// The Alt letters a window shows or was given, with the control of each:
// captions of its shown, enabled buttons, labels with a buddy, group boxes,
// tabs and tool-bar buttons, and its Alt keys. Tool-bar buttons that no key
// reaches go to `unreached`.
QMap<QChar, QString> altLetters(const QWidget *form, QStringList *unreached)
{
    QMap<QChar, QString> letters;
    auto add = [&letters](const QKeySequence &k, const QString &who) {
        if (const QChar c = letterOf(k); !c.isNull() && !letters.contains(c))
            letters.insert(c, who);
    };
    for (const QWidget *w : form->findChildren<QWidget *>()) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        if (auto *b = qobject_cast<const QAbstractButton *>(w); b && !qobject_cast<const QToolBar *>(b->parentWidget()))
            add(QKeySequence::mnemonic(b->text()), nameOf(w));
        else if (auto *l = qobject_cast<const QLabel *>(w); l && l->buddy())
            add(QKeySequence::mnemonic(l->text()), nameOf(w));
        else if (auto *g = qobject_cast<const QGroupBox *>(w))
            add(QKeySequence::mnemonic(g->title()), nameOf(w));
        else if (auto *t = qobject_cast<const QTabBar *>(w)) {
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabEnabled(i) && t->isTabVisible(i))
                    add(QKeySequence::mnemonic(t->tabText(i)), t->tabText(i));
        } else if (auto *bar = qobject_cast<const QToolBar *>(w)) {
            for (QAction *a : bar->actions()) {
                auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a));
                if (a->isSeparator() || a->text().isEmpty() || !a->isEnabled() || !button || !button->isVisible())
                    continue;
                if (a->shortcut().isEmpty() && QKeySequence::mnemonic(a->text()).isEmpty())
                    *unreached << QStringLiteral("tool-bar button \"%1\"").arg(a->text());
                add(QKeySequence::mnemonic(a->text()), a->text());
            }
        }
    }
    for (const QAction *a : form->findChildren<QAction *>())
        if (a->isEnabled() && a->isVisible())
            add(a->shortcut(), QStringLiteral("action \"%1\"").arg(a->text()));
    for (const QShortcut *sc : form->findChildren<QShortcut *>())
        if (sc->isEnabled())
            add(sc->key(), QStringLiteral("shortcut ") + sc->key().toString());
    return letters;
}

// Presses Alt and each letter the window shows, twice (two controls sharing a
// letter take turns), and says which presses reach no control of the window.
QStringList lettersMissing(QWidget *form)
{
    QStringList faults;
    const QMap<QChar, QString> letters = altLetters(form, &faults);
    QWidget *window = form->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return {QStringLiteral("the window does not become active")};
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !inside(focus, form)) {
        for (QWidget *w : form->findChildren<QWidget *>())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus();
                break;
            }
        focus = QApplication::focusWidget();
    }
    if (!focus || !inside(focus, form))
        focus = form;
    for (auto it = letters.cbegin(); it != letters.cend(); ++it) {
        for (int round = 0; round < 2; ++round) {
            ShortcutSpy spy;
            QTest::keyClick(focus, Qt::Key(Qt::Key_A + (it.key().unicode() - 'A')), Qt::AltModifier);
            QStringList strays;
            for (const QPointer<QObject> &o : spy.receivers)
                if (o && !inside(o, form))
                    strays << QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName();
            if (spy.receivers.isEmpty())
                faults << QStringLiteral("Alt+%1 (%2) reaches nothing [focus %3 %4, active %5]").arg(it.key()).arg(it.value())
                .arg(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
                .arg(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString())
                .arg(QApplication::activeWindow() ? QApplication::activeWindow()->objectName() : QStringLiteral("none"));
            else if (!strays.isEmpty())
                faults << QStringLiteral("Alt+%1 (%2) reaches %3").arg(it.key()).arg(it.value(), strays.join(QStringLiteral(", ")));
        }
    }
    return faults;
}
}

class TestWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void settlementKeyOverAHalfEnteredSale();
    void newDrugFoundAtTheCounter();
    void everyWindowShowsItsControls_data() { windows(); }
    void everyWindowShowsItsControls();
    void exitClosesWindowAndFrame_data() { windows(); }
    void exitClosesWindowAndFrame();
    void everyBillNumberShowsWhole_data() { windows(); }
    void everyBillNumberShowsWhole();
    void everyAltLetterReachesTheWindow_data() { windows(); }
    void everyAltLetterReachesTheWindow();
    void everyWindowOpensWithTheKeyboard_data() { windows(); }
    void everyWindowOpensWithTheKeyboard();
    void reportWithoutDatesTakesKeys_data();
    void reportWithoutDatesTakesKeys();
    void updateTabLettersWinOverTheMenu();
    void reportOpensShowingItsGrid();
    void f3StaysWithTheWindowsButton_data();
    void f3StaysWithTheWindowsButton();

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
    // Dialogs of the main window too: one left open (the screen lock is
    // application modal) would hold the keys of the next window.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != frmMain::instance() && w->isVisible()
            && (!w->parentWidget() || w->windowType() == Qt::Dialog || w->windowType() == Qt::Window))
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

namespace {
// Keys to whatever holds the focus, as a keyboard sends them.
void typeKeys(const QString &text)
{
    for (QChar ch : text)
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
}

void pressKey(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *w = QApplication::focusWidget();
    QVERIFY2(w, "nothing holds the focus");
    QTest::keyClick(w, k, mods);
}

// Chinese text as the input method hands it to the box with the focus.
void commitText(const QString &text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(QApplication::focusWidget(), &e);
}

// Runs `step` inside the modal loop of the window of class `name` once it is
// shown on top and active: a modal window holds the test until it closes.
// The watch ends with `owner` when the window never comes.
void whenOnTop(QObject *owner, const QString &name, std::function<void(QWidget *)> step, bool *ran)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, name, step, ran] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || QLatin1String(w->metaObject()->className()) != name
            || QApplication::activeWindow() != w)
            return;
        timer->stop();
        timer->deleteLater();
        *ran = true;
        step(w);
    });
    timer->start();
}
}

// A code the store does not know, scanned at the counter: the window offers
// the drug catalogue, the clerk adds the drug there with the keyboard (the
// scanned code as its barcode), leaves the catalogue, and is back in the
// sale's drug code with the code still typed; Enter finds the new drug, the
// sale is confirmed and the database holds the drug and the sale as shown.
void TestWindows::newDrugFoundAtTheCounter()
{
    Connection &c = m_store->conn();
    const QString barcode = QStringLiteral("6971234500017");
    const QString rule = c.scalar(QStringLiteral("SELECT UnitConvertID FROM MediInfo ORDER BY MediID")).toString();
    const QString room = QStringLiteral("1");
    // A drug not yet received is sold below zero, as the store allows.
    c.exec(QStringLiteral("UPDATE SysPara SET Value = '1' WHERE name = 'Fu'"));
    const SysParaInfo para = gSysPara;
    const StationInfo station = gStation;
    auto restore = qScopeGuard([&] {
        gSysPara = para;
        gStation = station;
        frmSelHelpWord::onShown = nullptr;
        c.exec(QStringLiteral("UPDATE SysPara SET Value = '0' WHERE name = 'Fu'"));
    });
    gSysPara.Fu = 1;
    gStation.RetailStock = room + QStringLiteral("-零售一柜(西药)");
    gStation.SalerZp = 0;
    gStation.SaleMediDz = 0;
    gStation.RetailPrint = false;
    // The picker takes its first row by Enter.
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) {
        p.Hflx->setFocus();
        QTest::keyClick(p.Hflx, Qt::Key_Return);
    };

    Msg::Script script;
    auto *sale = qobject_cast<frmSaleForm *>(open(QStringLiteral("frmSaleForm")));
    QVERIFY(sale);
    FlexGrid *grid = sale->grdData;
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
    QCOMPARE(grid->col(), int(frmSaleForm::ColMedi));

    // The catalogue: Alt+M adds a drug; the editor, filled by keys, saves
    // with Alt+A and is left with Esc; Alt+X leaves the catalogue.
    bool inCatalogue = false, inEditor = false;
    QString editorFault;
    whenOnTop(sale, QStringLiteral("frmMediInfo"), [&](QWidget *catalogue) {
        whenOnTop(sale, QStringLiteral("frmMedi"), [&](QWidget *) {
            auto step = [&](const char *expected) {
                QWidget *f = QApplication::focusWidget();
                if (editorFault.isEmpty() && (!f || f->objectName() != QLatin1String(expected)))
                    editorFault = QStringLiteral("focus on %1, not %2")
                                      .arg(f ? f->objectName() : QStringLiteral("nothing"), QLatin1String(expected));
            };
            step("txtMediName");
            commitText(QStringLiteral("清肺止咳片"));
            pressKey(Qt::Key_Return);   // English name
            pressKey(Qt::Key_Return);   // common name
            pressKey(Qt::Key_Return);
            step("CmbLsGz");
            pressKey(Qt::Key_Down);     // the first counter group
            pressKey(Qt::Key_Return);
            pressKey(Qt::Key_Return);   // sales level
            pressKey(Qt::Key_Return);   // draws the in-store code
            step("cboClassID");
            typeKeys(QStringLiteral("010501"));
            pressKey(Qt::Key_Return);
            step("txtSpec");
            typeKeys(QStringLiteral("0.25g"));
            pressKey(Qt::Key_Return);
            step("cboUnitConvertID");
            typeKeys(rule);
            pressKey(Qt::Key_Return);
            step("txtAllowNO");
            commitText(QStringLiteral("国药准字H33029999"));
            pressKey(Qt::Key_Return);   // help code made from the name
            pressKey(Qt::Key_Return);
            step("txtHelpWord3");
            typeKeys(barcode);
            pressKey(Qt::Key_Return);
            step("cboTypeID");
            typeKeys(QStringLiteral("01"));
            pressKey(Qt::Key_Return);
            step("cboFactID");
            typeKeys(QStringLiteral("HKZY"));
            pressKey(Qt::Key_Return);
            // Sale type, upkeep months, location, batch sale, special price,
            // points, shelf life, commission, trade way: as proposed.
            for (int i = 0; i < 9; ++i)
                pressKey(Qt::Key_Return);
            step("CmbStock");
            pressKey(Qt::Key_A, Qt::ControlModifier);
            typeKeys(QStringLiteral("4"));   // the central store
            pressKey(Qt::Key_Return);
            step("txtMemo");
            pressKey(Qt::Key_Return);   // the prices, at the retail price
            step("grdData");
            typeKeys(QStringLiteral("12.5"));
            pressKey(Qt::Key_Return);
            // 添加(&A): the button takes its shortcut as a short press.
            pressKey(Qt::Key_A, Qt::AltModifier);
            QTRY_VERIFY(!script.texts().isEmpty() && script.texts().constLast() != script.texts().constFirst());
            pressKey(Qt::Key_Escape);
        }, &inEditor);
        pressKey(Qt::Key_M, Qt::AltModifier);
        // The window manager hands the keyboard back to the window below.
        catalogue->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(catalogue));
        pressKey(Qt::Key_X, Qt::AltModifier);
    }, &inCatalogue);

    script.answer(Msg::AnsYes);   // add the drug
    typeKeys(barcode);
    pressKey(Qt::Key_Return);
    QVERIFY(inCatalogue);
    QVERIFY(inEditor);
    QVERIFY2(editorFault.isEmpty(), qPrintable(editorFault));
    QVERIFY2(script.texts().size() >= 2, qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(script.texts().at(0),
             QStringLiteral("不存在药品编码为‘") + barcode + QStringLiteral("’的药品,是否添加新药品？"));
    QVERIFY2(script.texts().contains(QStringLiteral("新药品添加成功！ ")), qPrintable(script.texts().join(QLatin1Char('|'))));
    const RowSet drug = c.query(QStringLiteral("SELECT MediID, MediName FROM MediInfo WHERE HelpWord3 = ?"), {barcode});
    QCOMPARE(drug.count(), 1);
    const QString mediId = drug.text(0, QStringLiteral("MediID"));
    QCOMPARE(drug.text(0, QStringLiteral("MediName")), QStringLiteral("清肺止咳片"));

    // Back at the sale (the window manager activates the window below): the
    // code still typed in the drug code, Enter finds it.
    frmMain::instance()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain::instance()));
    QWidget *editor = QApplication::focusWidget();
    QVERIFY2(editor && sale->isAncestorOf(editor), editor ? editor->metaObject()->className() : "nothing");
    script.clear();
    script.answer(Msg::AnsYes);   // sold below zero
    pressKey(Qt::Key_Return);
    QCOMPARE(grid->textMatrix(1, frmSaleForm::ColMedi), mediId);
    // The line sells the drug's default unit at the price the editor stored for it.
    const Money price = Money::fromStored(c.scalar(
        QStringLiteral("SELECT P.SalePrice FROM MediPriceInfo P JOIN MediInfo M ON M.MediID = P.MediID "
                       "AND M.DefaultUnit = P.UnitID WHERE M.MediID = ?"),
        {mediId}));
    QVERIFY(price > Money());
    QCOMPARE(grid->cellMoney(1, frmSaleForm::ColPrice), price);
    QCOMPARE(grid->col(), int(frmSaleForm::ColQty));
    script.answer(Msg::AnsNo);   // not cut to the stock there is: sold below zero
    typeKeys(QStringLiteral("2"));
    pressKey(Qt::Key_Return);
    QCOMPARE(script.texts().size(), 2);
    QCOMPARE(grid->col(), int(frmSaleForm::ColSaler));
    // The salesperson from the list, then Enter on the empty code goes to
    // the paid box, Enter to 确定, Enter confirms.
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(sale->cboInput1->view()->isVisible());
    QTest::keyClick(sale->cboInput1->view(), Qt::Key_Down);
    QTest::keyClick(sale->cboInput1->view(), Qt::Key_Return);
    QTRY_VERIFY(!sale->cboInput1->view()->isVisible());
    pressKey(Qt::Key_Return);
    QCOMPARE(grid->row(), 2);
    const Money total = Money::lineAmount(price, Money::fromInt(2));
    QCOMPARE(sale->txtTotalMoney->text(), total.toString(2));
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sale->txtPayMoney));
    sale->txtPayMoney->selectAll();
    typeKeys(QStringLiteral("10000"));
    pressKey(Qt::Key_Return);
    script.clear();
    pressKey(Qt::Key_Return);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    const QString no = sale->txtFormNo->text();
    const QVariantList k{no};
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT TotalMoney FROM SaleForm WHERE SaleFormNo = ?"), k)),
             total);
    const RowSet line = c.query(QStringLiteral("SELECT MediID, Quantity, SalePrice FROM SaleFormDetail WHERE SaleFormNo = ?"), k);
    QCOMPARE(line.count(), 1);
    QCOMPARE(line.text(0, QStringLiteral("MediID")), mediId);
    QCOMPARE(Money::fromStored(line.value(0, QStringLiteral("Quantity"))), Money::fromInt(2));
    QCOMPARE(Money::fromStored(line.value(0, QStringLiteral("SalePrice"))), price);
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT SUM(BaseConvert) FROM Stock WHERE StockID = ? AND MediID = ?"),
                                        {room, mediId})),
             Money::fromInt(-2));
    // Back in the first drug code for the next customer.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
    QCOMPARE(grid->row(), 1);
    QCOMPARE(grid->col(), int(frmSaleForm::ColMedi));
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

// Every box, column and tree node of a bill number shows a whole number of
// 20 characters, whichever kind's letters it holds, at 1024×768.
void TestWindows::everyBillNumberShowsWhole()
{
    QFETCH(QString, name);
    Msg::Script script;
    QWidget *form = open(name);
    QVERIFY(form);
    QStringList faults;
    checkWholeBillNumbers(form, faults);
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

// While a window is active, each Alt letter it shows reaches one of its own
// controls, never the menu bar; tool-bar buttons without a letter in their
// caption answer to a key of their own.
void TestWindows::everyAltLetterReachesTheWindow()
{
    QFETCH(QString, name);
    Msg::Script script;
    QWidget *form = open(name);
    QVERIFY(form);
    const QStringList faults = lettersMissing(form);
    QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
}

namespace {
// The first menu item that opens a window; empty for the windows that only
// other windows open.
QString itemOf(const QString &name)
{
    for (const QString &item : MenuRights::allItems())
        if (MenuRights::windowOf(item).compare(name, Qt::CaseInsensitive) == 0)
            return item;
    return QString();
}

QString focusName()
{
    const QWidget *f = QApplication::focusWidget();
    return f ? nameOf(f) : QStringLiteral("nothing");
}

// Whether the keys typed now reach a window: the focus is on one of its
// controls, or, in a window without a control that takes the keyboard, on
// its frame or, with no focus anywhere, the window is the active one.
bool keysReach(QWidget *form)
{
    QWidget *focus = QApplication::focusWidget();
    if (inside(focus, form))
        return true;
    for (const QWidget *w : form->findChildren<QWidget *>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            return false;
    return focus ? inside(focus, frameOf(form)) : QApplication::activeWindow() == form->window();
}

// The main window has the keyboard, as when a clerk picks a menu item.
bool mainHasTheKeyboard()
{
    frmMain *m = frmMain::instance();
    m->activateWindow();
    return QTest::qWaitForWindowActive(m);
}
}

// Every window, opened as its menu item opens it (in front, or shown where it
// opens), has the keyboard: once the events settle the focus is on a shown,
// enabled control of its own and its frame is the work area's active window,
// so its letters, Ctrl+F4 and the main menu answer at once.
void TestWindows::everyWindowOpensWithTheKeyboard()
{
    QFETCH(QString, name);
    Msg::Script script;
    QVERIFY(mainHasTheKeyboard());
    const QString item = itemOf(name);
    QWidget *form = WindowRegistry::open(name, !item.isEmpty() && MenuRights::keepsBehind(item));
    QVERIFY(form);
    settle();
    QTRY_VERIFY2(keysReach(form), qPrintable(focusName()));
    if (const QWidget *focus = QApplication::focusWidget())
        QVERIFY2(focus->isVisible() && focus->isEnabled(), qPrintable(focusName()));
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        QCOMPARE(frmMain::instance()->mdiArea()->activeSubWindow(), sub);
}

void TestWindows::reportWithoutDatesTakesKeys_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("focus");
    QTest::newRow("库存汇总") << "mnuRpt41" << "cboClient";
    QTest::newRow("按库房汇总") << "mnuRpt42" << "cboClient";
    QTest::newRow("按批号汇总") << "mnuRpt43" << "cboClient";
    QTest::newRow("陈列储存药品质量检查表") << "mnuRpt495" << "cboClient";
    QTest::newRow("赠品按批号库存") << "mnuRpt901" << "cboClient";
    QTest::newRow("供货商经营药品明细") << "mnuRpt28" << "grdData";
    QTest::newRow("药品利润明细") << "mnuRpt413" << "grdData";
    QTest::newRow("药品销售价格") << "mnuRpt1001" << "OptBasePrice";
}

// A report whose dates are disabled (or hidden) is worked by keys as soon
// as the menu opens it: the cursor on its option box or its rows, 刷新 by
// its letter, the main menu by its own, and Ctrl+F4 closes it.
void TestWindows::reportWithoutDatesTakesKeys()
{
    QFETCH(QString, item);
    QFETCH(QString, focus);
    Msg::Script script;
    QVERIFY(mainHasTheKeyboard());
    frmMain *m = frmMain::instance();
    m->runItem(item);
    settle();
    const QString name = MenuRights::windowOf(item);
    QPointer<QWidget> report = WindowRegistry::find(name);
    QVERIFY(report);
    auto *start = report->findChild<QWidget *>(QStringLiteral("dtpStart"));
    QVERIFY(start && (!start->isEnabled() || !start->isVisible()));
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    QVERIFY(inside(QApplication::focusWidget(), report));
    QCOMPARE(m->mdiArea()->activeSubWindow(), qobject_cast<QMdiSubWindow *>(report->parentWidget()));

    auto *refresh = report->findChild<QAction *>(QStringLiteral("Refresh"));
    QVERIFY(refresh);
    QSignalSpy refreshed(refresh, &QAction::triggered);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
    QCOMPARE(refreshed.count(), 1);
    settle();
    QVERIFY2(inside(QApplication::focusWidget(), report), qPrintable(focusName()));

    // 工具(&T) of the main menu drops; Esc twice leaves the menu bar.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::AltModifier);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    QCOMPARE(QApplication::activePopupWidget()->objectName(), QStringLiteral("mnuTool"));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    if (!inside(QApplication::focusWidget(), report))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY2(inside(QApplication::focusWidget(), report), qPrintable(focusName()));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
    QTRY_VERIFY(!report);
    QVERIFY(!WindowRegistry::find(name));
}

// The reminder's exchange page shows its buttons only on its tab: there
// their letters (数据上传(&S) against the menu's 系统(&S)) are the window's.
void TestWindows::updateTabLettersWinOverTheMenu()
{
    Msg::Script script;
    QWidget *form = open(QStringLiteral("frmDailyTip"));
    QVERIFY(form);
    auto *tabs = form->findChild<QTabBar *>(QStringLiteral("tabMain"));
    QVERIFY(tabs);
    int update = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabData(i).toString() == QLatin1String("Update"))
            update = i;
    QVERIFY(update >= 0);
    tabs->setCurrentIndex(update);
    settle();
    QWidget *page = form->findChild<QWidget *>(QStringLiteral("FrmUpdate"));
    QVERIFY(page && page->isVisible());
    bool hasS = false;
    for (const QAbstractButton *b : page->findChildren<QAbstractButton *>())
        hasS = hasS || (b->isVisible() && letterOf(QKeySequence::mnemonic(b->text())) == QLatin1Char('S'));
    QVERIFY2(hasS, "the exchange page shows no button on S");
    const QStringList faults = lettersMissing(form);
    QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
    // Back on a list page the menu has its letter again.
    tabs->setCurrentIndex(0);
    settle();
    QStringList titles;
    for (QAction *a : frmMain::instance()->menuBar()->actions())
        titles << a->text();
    QVERIFY2(titles.contains(QStringLiteral("系统(&S)")), qPrintable(titles.join(QLatin1Char(' '))));
}

// A report window opens as large as the work area allows, its grid showing
// a screenful of rows across the whole width.
void TestWindows::reportOpensShowingItsGrid()
{
    Msg::Script script;
    QWidget *form = open(QStringLiteral("ShowReport:41"));
    QVERIFY(form);
    auto *grid = form->findChild<FlexGrid *>(QStringLiteral("grdData"));
    QVERIFY(grid && grid->isVisible());
    const QRect area = frmMain::instance()->mdiArea()->viewport()->rect();
    QVERIFY2(frameOf(form)->width() >= area.width() * 9 / 10,
             qPrintable(rectText(frameOf(form)->geometry()) + QStringLiteral(" in ") + rectText(area)));
    QVERIFY2(grid->viewport()->height() >= 10 * grid->verticalHeader()->defaultSectionSize(),
             qPrintable(QString::number(grid->viewport()->height())));
}

// F3 is the main window's daily settlement, but in a bill window whose list
// button answers to F3 the key belongs to that button.
void TestWindows::f3StaysWithTheWindowsButton_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"frmTransForm", "frmLossForm:0", "FrmRight", "FrmFdTrans", "FrmFDACTrans", "frmJH"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestWindows::f3StaysWithTheWindowsButton()
{
    QFETCH(QString, name);
    Msg::Script script;
    QWidget *form = open(name);
    QVERIFY(form);
    auto *button = form->findChild<QAbstractButton *>(QStringLiteral("Command1"));
    QVERIFY(button && button->isEnabled() && button->isVisibleTo(form));
    QStringList opened;
    WindowRegistry::addFamily(QStringLiteral("frmBaseInfo"), [&opened](const QString &arg) {
        opened << arg;
        return new QWidget;
    });
    auto restore = qScopeGuard([] { registerAllWindows(); });
    QWidget *focus = form->findChild<FlexGrid *>(QStringLiteral("grdData"));
    QVERIFY(focus);
    focus->setFocus();
    settle();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : focus, Qt::Key_F3);
    settle();
    QVERIFY2(!WindowRegistry::find(QStringLiteral("FrmDayReport")), "F3 opened the daily settlement");
    QCOMPARE(opened.size(), 1);
}

// The screen is a 1024×768 one, as the smallest the store's counters use.
int main(int argc, char **argv)
{
    return CounterScreen::run<TestWindows>(argc, argv);
}

#include "tst_windows.moc"
