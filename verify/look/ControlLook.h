#pragma once
// The flat, gradient-shaded look of the verification windows' standard
// controls: push buttons, check boxes, radio buttons, bordered controls,
// drop-downs and spin boxes. Every other kind keeps the program's look.
#include <QColor>

class QWidget;

enum ControlKind {
    NotSkinned = -1,
    PushButtonKind = 0,
    CheckBoxKind = 1,
    RadioButtonKind = 2,
    BorderedKind = 3,
    DropDownKind = 4,
    UpDownKind = 5,
    // Classified, but they keep the program's look.
    ScrollBarKind = 6,
    MonthCalendarKind = 7,
    TabKind = 8,
    ProgressKind = 9,
    TrackBarKind = 10,
};

// The kind of a control, from its class and its frame.
int ClassifyControl(const QWidget *control);

// With `enable`, gives `window` and every descendant of a skinned kind
// (0 to 5) the look, skipping those that have it already; without, takes it
// back from all of them. An invalid `base` means the palette's button colour.
void ApplyControlLook(QWidget *window, bool enable = true, const QColor &base = QColor());

// True when the control carries the look.
bool HasControlLook(const QWidget *control);
