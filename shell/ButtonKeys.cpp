// Enter on a focused push or tool button presses it, as Space does, in every
// window and dialog: staff walk a window by Enter and expect the button the cursor
// stands on to act. Qt presses a button by Enter only as a dialog's default
// button, and draws the focus mark only after Tab; here the mark is drawn for
// a button that took the focus any way but by the mouse (a window moving the
// cursor onto its save button, say), so the clerk sees where Enter will land.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

class ButtonKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::FocusIn)
            return false;
        // A tool button stands as a push button does (the "…" beside a box).
        auto *button = qobject_cast<QAbstractButton *>(o);
        if (!qobject_cast<QPushButton *>(o) && !qobject_cast<QToolButton *>(o))
            return false;
        if (e->type() == QEvent::FocusIn) {
            if (static_cast<QFocusEvent *>(e)->reason() != Qt::MouseFocusReason)
                button->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            return false;
        }
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
            return false;
        if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (k->isAutoRepeat() || !button->isEnabled() || !button->isVisible())
            return true;
        if (auto *push = qobject_cast<QPushButton *>(button); push && push->menu())
            push->showMenu();
        else if (auto *tool = qobject_cast<QToolButton *>(button); tool && tool->menu())
            tool->showMenu();
        else
            button->click();
        return true;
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
