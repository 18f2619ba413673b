// Enter on a focused push button (or a "…" tool button) presses it, as Space
// does, in every window and dialog: staff walk a window by Enter and expect the button the cursor
// stands on to act. Qt presses a button by Enter only as a dialog's default
// button, and draws the focus mark only after Tab; here the mark is drawn for
// a button that took the focus any way but by the mouse (a window moving the
// cursor onto its save button, say), so the clerk sees where Enter will land.
// F4 and Alt+Down on a focused list box drop its list even where a menu item
// has the key (the main window's F4). Ctrl+F4 closes the work window in front.
// An Alt letter that no button or menu takes types nothing into a text box
// (it would otherwise land there, unseen in a password box); the window
// under the box still gets the key, for windows that handle Alt letters
// themselves.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

namespace {

class ButtonKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::ShortcutOverride:
            // F4 and Alt+Down drop a focused list box's list, as they do
            // everywhere else; a menu item on the same key waits. Ctrl+F4
            // is taken here too: every work window's own close key would
            // otherwise stand against the others' and none would act.
            if ((listKey(static_cast<QKeyEvent *>(e)) && comboOf(o))
                || (closeKey(static_cast<QKeyEvent *>(e)) && workWindowOf(o)))
                e->accept();
            return false;
        case QEvent::FocusIn:
            if (pushButton(o) && static_cast<QFocusEvent *>(e)->reason() != Qt::MouseFocusReason)
                static_cast<QWidget *>(o)->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            return false;
        case QEvent::KeyPress:
            break;
        default:
            return false;
        }
        auto *k = static_cast<QKeyEvent *>(e);
        if (closeKey(k)) {
            if (QMdiSubWindow *sub = workWindowOf(o)) {
                // Its own close, with the window's exit question.
                sub->close();
                return true;
            }
            return false;
        }
        if (altLetterIntoTextBox(o, k)) {
            // Passed on as the box had not taken it.
            if (QWidget *up = static_cast<QWidget *>(o)->parentWidget())
                QCoreApplication::sendEvent(up, e);
            // Taken here, or Qt would pass it up a second time.
            e->accept();
            return true;
        }
        QAbstractButton *button = pushButton(o);
        if (!button || (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter))
            return false;
        if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (k->isAutoRepeat() || !button->isEnabled() || !button->isVisible())
            return true;
        if (auto *p = qobject_cast<QPushButton *>(button); p && p->menu())
            p->showMenu();
        else if (auto *t = qobject_cast<QToolButton *>(button); t && t->menu())
            t->showMenu();
        else
            button->click();
        return true;
    }

private:
    // A button that acts when pressed: a push button or a tool button such as "…".
    static QAbstractButton *pushButton(QObject *o)
    {
        if (auto *p = qobject_cast<QPushButton *>(o))
            return p;
        return qobject_cast<QToolButton *>(o);
    }
    static bool closeKey(const QKeyEvent *k)
    {
        return k->key() == Qt::Key_F4 && (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    }
    // The work window `o` stands in, when it has a close box (the navigator
    // has none: it is shown and hidden from the tool bar).
    static QMdiSubWindow *workWindowOf(QObject *o)
    {
        for (QObject *p = o; p; p = p->parent()) {
            if (auto *sub = qobject_cast<QMdiSubWindow *>(p)) {
                const Qt::WindowFlags f = sub->windowFlags();
                const bool closeBox = !(f & Qt::CustomizeWindowHint) || (f & Qt::WindowCloseButtonHint);
                return closeBox ? sub : nullptr;
            }
        }
        return nullptr;
    }
    static bool listKey(const QKeyEvent *k)
    {
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        return (k->key() == Qt::Key_F4 && mods == Qt::NoModifier)
            || ((k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) && mods == Qt::AltModifier);
    }
    // The list box that a key for `o` belongs to: the box itself or its edit line.
    static QComboBox *comboOf(QObject *o)
    {
        if (auto *box = qobject_cast<QComboBox *>(o))
            return box;
        if (qobject_cast<QLineEdit *>(o))
            return qobject_cast<QComboBox *>(o->parent());
        return nullptr;
    }
    static bool altLetterIntoTextBox(QObject *o, const QKeyEvent *k)
    {
        const Qt::KeyboardModifiers mods = k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (mods != Qt::AltModifier || k->text().isEmpty() || !k->text().at(0).isPrint())
            return false;
        return qobject_cast<QLineEdit *>(o) || qobject_cast<QTextEdit *>(o) || qobject_cast<QPlainTextEdit *>(o);
    }
};

void installButtonKeys()
{
    auto *app = QCoreApplication::instance();
    if (app && app->inherits("QApplication"))
        app->installEventFilter(new ButtonKeys(app));
}

} // namespace

// Every program and test that uses the shell's windows gets it, with no call
// to forget.
Q_COREAPP_STARTUP_FUNCTION(installButtonKeys)
