#include "FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

class FocusReturn : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Hide || !o->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(o);
        const Qt::WindowType type = w->windowType();
        if (!w->isWindow() || (type != Qt::Dialog && type != Qt::Window && type != Qt::Sheet))
            return false;
        QPointer<QWidget> under = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        // Once the hide has run its course: a window someone has made
        // active since (the next dialog, the window manager) keeps the keys.
        QTimer::singleShot(0, this, [under] {
            const QWindow *focus = QGuiApplication::focusWindow();
            if (focus && focus->isVisible())
                return;
            QWidget *target = QApplication::activeModalWidget();
            if (!target && under && under->isVisible())
                target = under;
            if (!target) {
                const auto tops = QApplication::topLevelWidgets();
                for (QWidget *t : tops)
                    if (t->windowType() == Qt::Window && t->isVisible() && !t->isMinimized()) {
                        target = t;
                        break;
                    }
            }
            if (target && target->isVisible())
                target->activateWindow();
        });
        return false;
    }
};

} // namespace

void returnFocusAfterDialogs()
{
    static FocusReturn *keeper = nullptr;
    if (keeper || !qApp)
        return;
    keeper = new FocusReturn(qApp);
    qApp->installEventFilter(keeper);
}
