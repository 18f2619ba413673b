// Enter on a focused push button presses it, as Space does, in every window
// and dialog: staff walk a window by Enter and expect the button the cursor
// stands on to act. Qt presses a button by Enter only as a dialog's default
// button, and draws the focus mark only after Tab; here the mark is drawn for
// a button that took the focus any way but by the mouse (a window moving the
// cursor onto its save button, say), so the clerk sees where Enter will land.
// An Alt letter that no button or menu takes types nothing into a text box
// (it would otherwise land there, unseen in a password box); the window
// under the box still gets the key, for windows that handle Alt letters
// themselves.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

namespace {

class ButtonKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::FocusIn)
            return false;
        if (e->type() == QEvent::KeyPress && altLetterIntoTextBox(o, static_cast<QKeyEvent *>(e))) {
            // Passed on as the box had not taken it.
            if (QWidget *up = static_cast<QWidget *>(o)->parentWidget())
                QCoreApplication::sendEvent(up, e);
            // Taken here, or Qt would pass it up a second time.
            e->accept();
            return true;
        }
        auto *button = qobject_cast<QPushButton *>(o);
        if (!button)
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
        QPointer<QPushButton> guard(button);
        if (button->menu())
            button->showMenu();
        else
            button->click();
        return true;
    }

private:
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
