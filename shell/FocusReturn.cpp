#include "FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#ifdef CORVALIS_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

namespace {

#ifdef CORVALIS_HAVE_XCB
// The window a WINDOW property of `w` names, or XCB_NONE.
xcb_window_t windowProperty(xcb_connection_t *c, xcb_window_t w, xcb_atom_t atom)
{
    xcb_get_property_reply_t *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t out = XCB_NONE;
    if (r && r->type == XCB_ATOM_WINDOW && r->format == 32 && xcb_get_property_value_length(r) >= 4)
        std::memcpy(&out, xcb_get_property_value(r), sizeof out);
    std::free(r);
    return out;
}

bool x11WindowManagerRuns()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    static const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t *a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    const xcb_atom_t atom = a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(a);
    if (atom == XCB_ATOM_NONE)
        return false;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        // A window manager that ended leaves the root's property behind;
        // its check window is gone then, or no longer names itself.
        const xcb_window_t check = windowProperty(c, it.data->root, atom);
        if (check != XCB_NONE && windowProperty(c, check, atom) == check)
            return true;
    }
    return false;
}
#endif

// The top-level windows a user works in: not menus, tips or the splash.
bool workWindow(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return w->isWindow() && (type == Qt::Dialog || type == Qt::Window || type == Qt::Sheet);
}

class FocusReturn : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if ((e->type() != QEvent::Hide && e->type() != QEvent::Show) || !o->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(o);
        if (!workWindow(w))
            return false;
        if (e->type() == QEvent::Show) {
            if (!w->testAttribute(Qt::WA_ShowWithoutActivating))
                takeKeysOnShow(w);
            return false;
        }
        QPointer<QWidget> under = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        // Once the hide has run its course: a window someone has made
        // active since (the next dialog, the window manager) keeps the keys.
        QTimer::singleShot(0, this, [under] {
            const QWindow *focus = QGuiApplication::focusWindow();
            if ((focus && focus->isVisible()) || windowManagerRuns())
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

private:
    // A window that opens takes the keyboard, as a window manager would
    // give it: a preview, a backup box otherwise got no keys until clicked.
    void takeKeysOnShow(QWidget *w)
    {
        QPointer<QWidget> shown = w;
        QTimer::singleShot(0, this, [shown] {
            if (!shown || !shown->isVisible() || shown->isActiveWindow() || windowManagerRuns())
                return;
            // A modal window elsewhere keeps the keys; this one may not take them.
            const QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != shown.data())
                return;
            shown->raise();
            shown->activateWindow();
        });
    }
};

} // namespace

bool windowManagerRuns()
{
    const QString platform = QGuiApplication::platformName();
#ifdef CORVALIS_HAVE_XCB
    if (platform == QLatin1String("xcb"))
        return x11WindowManagerRuns();
#endif
    return platform.startsWith(QLatin1String("wayland"));
}

void returnFocusAfterDialogs()
{
    static FocusReturn *keeper = nullptr;
    if (keeper || !qApp)
        return;
    keeper = new FocusReturn(qApp);
    qApp->installEventFilter(keeper);
}
