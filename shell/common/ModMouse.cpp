/*
 * Turns single wheel notches over the hooked grid into Up or Down key events. HookWheel puts a
 * filter on the grid's viewport and records the grid in gOldWndProc. The filter acts only while
 * that pointer names its own grid, so UnhookWheel clears the pointer and leaves the filter
 * installed.
 */
#include "ModMouse.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

QPointer<QAbstractItemView> gOldWndProc;

namespace {
class WheelFilter : public QObject {
public:
    explicit WheelFilter(QAbstractItemView *grid) : QObject(grid), m_grid(grid) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Wheel && m_grid && gOldWndProc == m_grid)
            return WheelWndProc(m_grid, static_cast<QWheelEvent *>(e));
        return false;
    }

private:
    QAbstractItemView *m_grid;
};

constexpr const char *kFilterProperty = "corvalisWheelFilter";
}

bool WheelWndProc(QAbstractItemView *grid, QWheelEvent *event)
{
    if (!grid || !event)
        return false;
    // Exactly one notch, no key or button held.
    if (event->angleDelta().x() != 0 || event->modifiers() != Qt::NoModifier || event->buttons() != Qt::NoButton)
        return false;
    const int delta = event->angleDelta().y();
    // Qt counts in eighths of a degree, so 120 is one 15-degree notch; a finer delta such as 30
    // stays with the view.
    if (delta != 120 && delta != -120)
        return false;
    QKeyEvent press(QEvent::KeyPress, delta < 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(grid, &press);
    QKeyEvent release(QEvent::KeyRelease, delta < 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(grid, &release);
    return true;
}

void HookWheel(QAbstractItemView *grid)
{
    if (!grid)
        return;
    // The property keeps repeated hooking from piling up filters on one viewport.
    if (!grid->viewport()->property(kFilterProperty).toBool()) {
        grid->viewport()->installEventFilter(new WheelFilter(grid));
        grid->viewport()->setProperty(kFilterProperty, true);
    }
    gOldWndProc = grid;
}

void UnhookWheel(QAbstractItemView *grid)
{
    // If another grid was hooked meanwhile, its hook stays.
    if (gOldWndProc == grid)
        gOldWndProc = nullptr;
    SetNumLock(true);
}

void SetNumLock(bool) {}
void SetCapsLock(bool) {}
void SetScrollLock(bool) {}
