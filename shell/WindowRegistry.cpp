#include "WindowRegistry.h"
#include "MessageService.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHash>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>

namespace {
struct Registry {
    QHash<QString, WindowRegistry::Factory> factories;
    QHash<QString, QString> spelled;   // key → name as registered
    QHash<QString, WindowRegistry::FamilyFactory> families;
    QHash<QString, WindowRegistry::FamilyMembers> members;   // by family
    QHash<QString, WindowRegistry::Reshow> reshows;          // by family
    QHash<QString, QPointer<QWidget>> windows;   // by full name
    WindowRegistry::Guard guard;
};

Registry &registry()
{
    static Registry r;
    return r;
}

QString key(const QString &name) { return name.trimmed().toLower(); }

// "family:argument" splits at the first colon; a plain name has no family.
bool splitFamily(const QString &name, QString *family, QString *argument)
{
    const int colon = name.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    *family = name.left(colon).trimmed();
    *argument = name.mid(colon + 1).trimmed();
    return true;
}

// The factory a name resolves to, a family's bound to its argument; empty
// when nothing is registered under the name.
WindowRegistry::Factory factoryOf(const QString &name)
{
    const Registry &r = registry();
    if (const auto it = r.factories.constFind(key(name)); it != r.factories.constEnd() && *it)
        return *it;
    QString family, argument;
    if (splitFamily(name, &family, &argument)) {
        if (const auto it = r.families.constFind(key(family)); it != r.families.constEnd() && *it) {
            const WindowRegistry::FamilyMembers serves = r.members.value(key(family));
            if (serves && !serves(argument))
                return {};
            return [f = *it, argument] { return f(argument); };
        }
    }
    return {};
}

// The single instance of a window, created on first use; nullptr when the
// name is unknown or the user may not open it.
QWidget *instanceOf(const QString &name)
{
    if (!WindowRegistry::has(name))
        return nullptr;
    if (!WindowRegistry::allowed(name)) {
        Msg::box(QStringLiteral("你没有此权限！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return nullptr;
    }
    const QString k = key(name);
    if (QWidget *open = registry().windows.value(k))
        return open;
    // A window being made may make others: the table grows meanwhile, so
    // no place in it is held across the factory.
    QWidget *w = factoryOf(name)();
    if (!w)
        return nullptr;
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (w->objectName().isEmpty())
        w->setObjectName(name);
    registry().windows.insert(k, w);
    return w;
}

// A window's own 退出 closes the window, not the frame the work area put it
// in: once the window has agreed to close (after its own questions), its
// frame closes too. The frame's close asks the window again, which Qt answers
// at once while the window is still closing, so nothing is asked twice.
class FrameCloser : public QObject {
public:
    FrameCloser(QWidget *form, QMdiSubWindow *frame) : QObject(frame), m_frame(frame)
    {
        setObjectName(name());
        form->installEventFilter(this);
    }

    static QString name() { return QStringLiteral("frameCloser"); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || m_inClose)
            return false;
        m_inClose = true;
        QCoreApplication::sendEvent(watched, event);
        m_inClose = false;
        if (event->isAccepted() && m_frame)
            m_frame->close();
        return true;
    }

private:
    QPointer<QMdiSubWindow> m_frame;
    bool m_inClose = false;
};
}

void WindowRegistry::add(const QString &name, Factory factory)
{
    registry().factories[key(name)] = std::move(factory);
    registry().spelled[key(name)] = name.trimmed();
}

void WindowRegistry::addFamily(const QString &family, FamilyFactory factory, FamilyMembers members, Reshow reshow)
{
    registry().families[key(family)] = std::move(factory);
    registry().members[key(family)] = std::move(members);
    registry().reshows[key(family)] = std::move(reshow);
}

QStringList WindowRegistry::names()
{
    QStringList l = registry().spelled.values();
    l.sort(Qt::CaseInsensitive);
    return l;
}

bool WindowRegistry::has(const QString &name)
{
    return bool(factoryOf(name));
}

QWidget *WindowRegistry::find(const QString &name)
{
    const auto it = registry().windows.constFind(key(name));
    return it == registry().windows.constEnd() ? nullptr : it->data();
}

QWidget *WindowRegistry::instance(const QString &name)
{
    return instanceOf(name);
}

QWidget *WindowRegistry::open(const QString &name, bool keepBehind)
{
    QWidget *open = find(name);
    QWidget *w = instanceOf(name);
    if (!w)
        return w;
    ShowForm(w, keepBehind);
    QString family, argument;
    if (w == open && !keepBehind && splitFamily(name, &family, &argument)) {
        if (const WindowRegistry::Reshow reshow = registry().reshows.value(key(family)))
            reshow(w);
    }
    return w;
}

bool WindowRegistry::openModal(const QString &name)
{
    QWidget *w = instanceOf(name);
    if (!w)
        return false;
    ShowFormModal(w);
    return true;
}

void WindowRegistry::setGuard(Guard guard)
{
    registry().guard = std::move(guard);
}

bool WindowRegistry::allowed(const QString &name)
{
    const Guard &g = registry().guard;
    return !g || g(name.trimmed());
}

void WindowRegistry::clear()
{
    Registry &r = registry();
    r.factories.clear();
    r.spelled.clear();
    r.families.clear();
    r.members.clear();
    r.reshows.clear();
    r.windows.clear();
    r.guard = nullptr;
}

namespace {
// A tool-bar button shows its caption's letter but, unlike a push button,
// does not answer to it: an action with a letter and no key gets Alt and
// that letter while the focus is in its window, unless the window already
// gave that key to something else.
void giveToolBarLetters(QWidget *form)
{
    QSet<QKeySequence> used;
    for (const QShortcut *s : form->findChildren<QShortcut *>())
        used.insert(s->key());
    for (const QAction *a : form->findChildren<QAction *>())
        used.insert(a->shortcut());
    for (const QAbstractButton *b : form->findChildren<QAbstractButton *>())
        if (!qobject_cast<const QToolButton *>(b))
            used.insert(QKeySequence::mnemonic(b->text()));
    for (QToolBar *bar : form->findChildren<QToolBar *>()) {
        for (QAction *a : bar->actions()) {
            const QKeySequence key = QKeySequence::mnemonic(a->text());
            if (a->isSeparator() || !a->shortcut().isEmpty() || key.isEmpty() || used.contains(key))
                continue;
            used.insert(key);
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            form->addAction(a);
        }
    }
}
}

namespace {
// A control that can hold the keyboard: shown, enabled and reached by Tab.
bool takesKeys(const QWidget *w)
{
    return w->isVisible() && w->isEnabled() && !w->isWindow() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// Where the keyboard goes in a window that comes to the front: where the
// window put the cursor itself, else on its first control in Tab order
// that can take it. The work area alone would try the first control of the
// chain even when it is disabled or hidden (a report's dates), and then no
// control had the keyboard: no Alt letter, no Ctrl+F4, not even the main
// menu answered until a mouse click.
QWidget *keysTarget(QWidget *form)
{
    if (QWidget *own = form->focusWidget(); own && (own == form || form->isAncestorOf(own)) && own->isVisible()
        && own->isEnabled() && own->focusPolicy() != Qt::NoFocus)
        return own;
    for (QWidget *w = form->nextInFocusChain(); w && w != form; w = w->nextInFocusChain())
        if (form->isAncestorOf(w) && takesKeys(w))
            return w;
    return form->focusPolicy() != Qt::NoFocus && form->isEnabled() ? form : nullptr;
}

void giveKeys(QWidget *form)
{
    QWidget *target = keysTarget(form);
    if (target && !target->hasFocus())
        target->setFocus(Qt::ActiveWindowFocusReason);
}
}

void ShowForm(QWidget *form, bool keepBehind)
{
    if (!form)
        return;
    giveToolBarLetters(form);
    const bool dialog = qobject_cast<QDialog *>(form) != nullptr;
    QWidget *shown = form;
    bool opening = !form->isVisible();
    if (!dialog && frmMain::exists()) {
        QMdiArea *mdi = frmMain::instance()->mdiArea();
        auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
        // A window that laid itself out joined the work area already
        // (CenterForm); its first showing still sizes and centres it.
        const bool placed = sub != nullptr;
        // A window opens in the state the others are in: maximised while they
        // are, else in its own size with its frame.
        // A window that asks to open maximised keeps its wish.
        bool othersMaximised = form->windowState().testFlag(Qt::WindowMaximized);
        for (const QMdiSubWindow *other : mdi->subWindowList())
            if (other != sub && other->isVisible() && other->isMaximized())
                othersMaximised = true;
        opening = !sub || !sub->isVisible();
        if (!sub)
            sub = mdi->addSubWindow(form);
        const bool first = !sub->findChild<QObject *>(FrameCloser::name(), Qt::FindDirectChildrenOnly);
        if (first) {
            // Document windows keep their own size (the one they gave
            // themselves, or their layout's) and open centred in the frame.
            QSize own = form->testAttribute(Qt::WA_Resized) ? form->size() : QSize(0, 0);
            own = own.expandedTo(form->sizeHint()).expandedTo(form->minimumSizeHint()).expandedTo(form->minimumSize());
            new FrameCloser(form, sub);
            form->show();
            sub->show();
            // The work area maximises a window shown beside a maximised one;
            // it is sized and centred as a normal window first.
            if (sub->isMaximized())
                sub->showNormal();
            if (!placed)
                sub->adjustSize();
            const QRect area = mdi->viewport()->rect();
            if (!own.isEmpty()) {
                // The frame adds its title bar and border around the window;
                // a window larger than the work area gets the whole area.
                const QMargins m = sub->contentsMargins()
                    + (sub->layout() ? sub->layout()->contentsMargins() : QMargins());
                const QSize frame(m.left() + m.right(), m.top() + m.bottom());
                sub->resize((own + frame).boundedTo(area.size()));
            }
            sub->move(qMax(0, (area.width() - sub->width()) / 2), qMax(0, (area.height() - sub->height()) / 2));
        }
        shown = sub;
        form->show();
        if (first && othersMaximised)
            sub->showMaximized();
        else
            sub->show();
        if (!keepBehind || opening)
            mdi->setActiveSubWindow(sub);
    } else {
        form->show();
    }
    // A window that opens has the keyboard, whoever opened it; one already
    // open is brought forward with its own last focus, or stays behind.
    if (!keepBehind || opening) {
        shown->raise();
        shown->activateWindow();
        giveKeys(form);
    }
}

void ShowFormModal(QWidget *form)
{
    if (!form)
        return;
    giveToolBarLetters(form);
    if (auto *d = qobject_cast<QDialog *>(form)) {
        d->exec();
        return;
    }
    form->setWindowModality(Qt::ApplicationModal);
    if (!form->isWindow())
        form->setWindowFlag(Qt::Window, true);
    QEventLoop loop;
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    loop.exec();
}

QStringList WindowRegistry::families()
{
    QStringList out = registry().families.keys();
    out.sort();
    return out;
}
