#pragma once
// The mouse wheel in list grids and the keyboard lock keys.
//
// A hooked list grid turns each single wheel notch into one row down (towards
// the user) or up, as the arrow keys move it; several notches in one event,
// or a notch with a modifier key or mouse button held, move no row and are
// left to the view's own scrolling.
#include <QPointer>

class QAbstractItemView;
class QObject;
class QWheelEvent;

// The grid hooked at the moment; only one at a time, as the host windows do.
extern QPointer<QAbstractItemView> gOldWndProc;

// Handles one wheel event for the focused grid; true when it moved the row.
bool WheelWndProc(QAbstractItemView *grid, QWheelEvent *event);

// The host window hooks its grid when the grid gets the focus and unhooks it
// when the grid loses it (which also sets Num Lock on).
void HookWheel(QAbstractItemView *grid);
void UnhookWheel(QAbstractItemView *grid);

// Switch a lock key to the wanted state. This platform offers programs no
// call to read or set the lock keys, so they leave the keyboard as it is.
void SetNumLock(bool on);
void SetCapsLock(bool on);
void SetScrollLock(bool on);
