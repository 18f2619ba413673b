/*
 * Gives standard Qt controls a flat, gradient-shaded look through one shared proxy style, and
 * takes it away again. ApplyControlLook walks a widget tree; a control whose class and frame
 * qualify gets an entry in a static table, then the shared style. While painting, the style looks
 * the widget up in that table to learn its kind and base colour, and hands whatever it does not
 * draw itself to the proxied style. Taking the look back reads the same entry to restore the
 * earlier style and hover attribute. The entry must therefore exist for as long as the control
 * wears the style.
 */
#include "ControlLook.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDateTimeEdit>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

namespace {
// Four corner colours; equal tops and equal bottoms make a vertical gradient.
struct Gradient {
    QColor topLeft, topRight, bottomLeft, bottomRight;
};

// Builds a gradient whose left and right corners match, which lets fill() take its quick path with
// a single linear gradient.
Gradient vertical(QRgb top, QRgb bottom)
{
    return {QColor(top), QColor(top), QColor(bottom), QColor(bottom)};
}

// Push-button face by state, then the inner face.
enum { FacePressed, FaceHot, FaceChecked, FaceFocused, FaceNormal, InnerPressed, InnerNormal };
// Indexed by the enum above, so rows and enumerators must keep the same order. The first five are
// outer faces, the last two the inner face laid over them.
const Gradient PushFace[7] = {
    vertical(qRgb(206, 206, 195), qRgb(240, 240, 234)), // pressed
    vertical(qRgb(255, 240, 207), qRgb(229, 151, 0)),   // hot
    vertical(qRgb(225, 223, 214), qRgb(255, 255, 255)), // checked
    vertical(qRgb(206, 231, 255), qRgb(104, 130, 238)), // focused or default
    vertical(qRgb(255, 255, 255), qRgb(225, 223, 214)), // normal
    vertical(qRgb(214, 208, 197), qRgb(238, 236, 229)), // inner, pressed or checked
    vertical(qRgb(255, 255, 255), qRgb(236, 235, 230)), // inner otherwise
};
// These indices serve both CheckBox and RadioCircle, so the two tables must keep the same row
// order.
enum { BoxPressed, BoxHot, BoxNormal };
const Gradient CheckBox[3] = {
    vertical(qRgb(176, 176, 167), qRgb(231, 231, 224)),
    vertical(qRgb(255, 240, 207), qRgb(248, 179, 48)),
    vertical(qRgb(222, 223, 214), qRgb(255, 255, 255)),
};
const Gradient RadioCircle[3] = {
    vertical(qRgb(176, 176, 167), qRgb(231, 231, 224)),
    vertical(qRgb(255, 223, 156), qRgb(255, 186, 57)),
    vertical(qRgb(220, 220, 215), qRgb(255, 255, 255)),
};
enum { DotDisabled, DotNormal };
const Gradient RadioDot[2] = {
    vertical(qRgb(206, 203, 198), qRgb(166, 163, 158)),
    vertical(qRgb(173, 223, 165), qRgb(16, 146, 16)),
};
// glyphState() returns one of these, and it indexes GlyphFace, GlyphInner and GlyphCorner alike. A
// new state needs a row in all three.
enum { GlyphDisabled, GlyphPressed, GlyphHot, GlyphNormal };
const Gradient GlyphFace[4] = {
    vertical(qRgb(244, 243, 238), qRgb(244, 243, 238)),
    vertical(qRgb(110, 142, 241), qRgb(210, 222, 235)),
    vertical(qRgb(253, 255, 255), qRgb(185, 218, 251)),
    vertical(qRgb(225, 234, 254), qRgb(174, 200, 247)),
};
const Gradient GlyphInner[4] = {
    vertical(qRgb(244, 243, 238), qRgb(244, 243, 238)),
    vertical(qRgb(131, 158, 241), qRgb(200, 214, 233)),
    vertical(qRgb(235, 247, 255), qRgb(172, 208, 250)),
    vertical(qRgb(210, 224, 254), qRgb(162, 190, 244)),
};
const QColor GlyphCorner[4] = {QColor(232, 230, 222), QColor(97, 128, 205), QColor(160, 190, 240), QColor(150, 176, 228)};

const QColor PushFrame(0, 60, 115);
const QColor PushCornerDark(82, 125, 165);
const QColor PushCornerLight(123, 150, 173);
const QColor PushDisabledFill(245, 244, 234);
const QColor PushDisabledText(165, 162, 148);
const QColor BoxFrame(24, 81, 132);
const QColor CheckMark(33, 162, 33);
const QColor CheckMarkDisabled(206, 203, 189);
const QColor RadioFill(181, 195, 206);
const QColor RadioOutline(33, 85, 132);
const QColor RadioHotInner(247, 239, 222);
const QColor RadioDotArc(156, 203, 148);
const QColor RadioDotArcDisabled(214, 211, 206);
const QColor BorderColour(123, 158, 189);
const QColor GlyphColour(74, 97, 132);
const QColor GlyphColourDisabled(206, 203, 198);

// Takes the same amount off each channel and stops at zero, so 20 less 32 gives 0 and not an
// invalid colour. The result is opaque whatever the alpha of `c`.
QColor darker(const QColor &c, int by)
{
    return QColor(qMax(0, c.red() - by), qMax(0, c.green() - by), qMax(0, c.blue() - by));
}

void fill(QPainter *p, const QRect &r, const Gradient &g)
{
    if (r.isEmpty())
        return;
    if (g.topLeft == g.topRight && g.bottomLeft == g.bottomRight) {
        // bottomLeft() of a QRect is its last row, not the row below it, so the end colour is
        // reached inside the rectangle.
        QLinearGradient lg(r.topLeft(), r.bottomLeft());
        lg.setColorAt(0, g.topLeft);
        lg.setColorAt(1, g.bottomLeft);
        p->fillRect(r, lg);
        return;
    }
    // Four different corners: each row blends its own left and right colour.
    const auto mix = [](const QColor &a, const QColor &b, qreal t) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t);
    };
    // The divisor is one less than the height so that the last row gets the full bottom colours:
    // five rows give t = 0, 0.25, 0.5, 0.75, 1. A single row would divide by zero without the qMax
    // and takes the top colours.
    const int h = qMax(1, r.height() - 1);
    for (int y = 0; y < r.height(); ++y) {
        const qreal t = qreal(y) / h;
        QLinearGradient lg(QPointF(r.left(), 0), QPointF(r.right(), 0));
        lg.setColorAt(0, mix(g.topLeft, g.bottomLeft, t));
        lg.setColorAt(1, mix(g.topRight, g.bottomRight, t));
        p->fillRect(QRect(r.left(), r.top() + y, r.width(), 1), lg);
    }
}

// Draws a one-pixel outline that lies wholly within `r`. It leaves the painter's pen and brush
// changed, so the callers wrap it in save() and restore().
void frame(QPainter *p, const QRect &r, const QColor &c)
{
    p->setPen(c);
    p->setBrush(Qt::NoBrush);
    // A one-pixel pen paints drawRect one pixel wider and taller than the rectangle given. Without
    // the -1 a 10-pixel-wide control would be outlined across 11 columns.
    p->drawRect(r.adjusted(0, 0, -1, -1));
}

// What must be remembered about a control: how to paint it, and how to put it back as it was.
struct Record {
    int kind = NotSkinned;
    // May be invalid; baseOf() then uses the button colour of the palette at paint time.
    QColor base;
    // A QPointer, because the look does not own this style and it may be deleted meanwhile. It
    // then reads as null, which setStyle() takes as a return to the default style.
    QPointer<QStyle> previous; // a style of the control's own before the look
    // True when the look itself turned WA_Hover on, so that removal does not switch it off for a
    // control that had it before.
    bool setHover = false;
};

// The controls carrying the look; a control leaves when it is destroyed.
QHash<const QWidget *, Record> &records()
{
    static QHash<const QWidget *, Record> list;
    return list;
}

enum class Glyph { Chevron, Up, Down, Left, Right };

// One instance serves every control with the look, so it keeps no data of its own about a control.
// Kind and base colour come from records() at each paint, and a widget with no entry is drawn by
// the proxied style.
class LookStyle : public QProxyStyle {
public:
    static LookStyle *instance()
    {
        // The application object owns the style and deletes it. The QPointer then becomes null, so
        // a later call makes a new one instead of returning a dangling pointer.
        static QPointer<LookStyle> style;
        if (!style) {
            style = new LookStyle;
            style->setParent(qApp);
        }
        return style;
    }

    void drawPrimitive(PrimitiveElement pe, const QStyleOption *opt, QPainter *p, const QWidget *w) const override
    {
        // A null widget has no entry and yields NotSkinned, so drawing without a widget falls
        // through to the proxied style.
        const int kind = kindOf(w);
        switch (pe) {
        case PE_PanelButtonCommand:
        case PE_PanelButtonBevel:
            if (kind == PushButtonKind) {
                drawPushFace(opt, p, w);
                return;
            }
            break;
        // Draws nothing on purpose: drawPushFace() shows a default button by its focused face, and
        // a second frame would spoil the edge.
        case PE_FrameDefaultButton:
            if (kind == PushButtonKind)
                return;
            break;
        case PE_IndicatorCheckBox:
            if (kind == CheckBoxKind) {
                drawCheckBox(opt, p, w);
                return;
            }
            break;
        case PE_IndicatorRadioButton:
            if (kind == RadioButtonKind) {
                drawRadio(opt, p, w);
                return;
            }
            break;
        case PE_PanelLineEdit:
            if (kind == BorderedKind) {
                const auto *fo = qstyleoption_cast<const QStyleOptionFrame *>(opt);
                // Stops two pixels short of each side, the room taken by the two rings of
                // drawBorder().
                p->fillRect(opt->rect.adjusted(2, 2, -2, -2), innerColour(opt, w));
                // The kind was fixed when the look was given. A line edit that loses its frame
                // later reports a line width of 0 here and is painted without the border.
                if (fo && fo->lineWidth > 0)
                    drawBorder(opt, p, w, opt->rect);
                return;
            }
            break;
        case PE_FrameLineEdit:
        case PE_Frame:
            if (kind == BorderedKind) {
                drawBorder(opt, p, w, opt->rect);
                return;
            }
            break;
        default:
            break;
        }
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }

    void drawControl(ControlElement ce, const QStyleOption *opt, QPainter *p, const QWidget *w) const override
    {
        const int kind = kindOf(w);
        if (kind == PushButtonKind && ce == CE_PushButtonBevel) {
            drawPushFace(opt, p, w);
            return;
        }
        if (kind == PushButtonKind && ce == CE_PushButtonLabel) {
            if (const auto *bo = qstyleoption_cast<const QStyleOptionButton *>(opt)) {
                QStyleOptionButton o(*bo);
                // The undetermined state gets grey text too, even when the button is enabled.
                const bool grey = !(o.state & State_Enabled) || (o.state & State_NoChange);
                // Setting a role without naming a colour group changes it in all groups, so the
                // colour holds whichever group the proxied style reads.
                o.palette.setColor(QPalette::ButtonText, grey ? PushDisabledText : QColor(Qt::black));
                // The disabled look is drawn by the text colour alone.
                o.state |= State_Enabled;
                QProxyStyle::drawControl(ce, &o, p, w);
                return;
            }
        }
        if (kind == BorderedKind && ce == CE_ShapedFrame) {
            // A frame shape of NoFrame goes on to the proxied style, so a widget whose frame was
            // removed after it got the look gains no border.
            if (const auto *fo = qstyleoption_cast<const QStyleOptionFrame *>(opt); fo && fo->frameShape != QFrame::NoFrame) {
                drawBorder(opt, p, w, opt->rect);
                return;
            }
        }
        QProxyStyle::drawControl(ce, opt, p, w);
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p, const QWidget *w) const override
    {
        const int kind = kindOf(w);
        // The proxied style paints first; the border and buttons below then cover its own.
        // Reversing the order would hide them again.
        QProxyStyle::drawComplexControl(cc, opt, p, w);
        if (kind == DropDownKind && cc == CC_ComboBox) {
            drawBorder(opt, p, w, opt->rect);
            const int bw = pixelMetric(PM_ScrollBarExtent, opt, w);
            // Keeps clear of the two-pixel border. With a control 100 wide at x = 0 and bw = 17,
            // the button starts at 99 - 1 - 17 = 81 and covers columns 81 to 97, leaving 98 and 99
            // to the border.
            const QRect button(opt->rect.right() - 1 - bw, opt->rect.top() + 2, bw, opt->rect.height() - 4);
            const auto *co = qstyleoption_cast<const QStyleOptionComboBox *>(opt);
            // The control can be sunken without its arrow being the part that is held, so both are
            // required. Hover counts for the whole control.
            const bool pressed = co && (co->state & State_Sunken) && (co->activeSubControls & SC_ComboBoxArrow);
            drawGlyphButton(p, button, glyphState(opt, pressed, opt->state & State_MouseOver), Glyph::Chevron);
        } else if (kind == UpDownKind && cc == CC_SpinBox) {
            drawBorder(opt, p, w, opt->rect);
            const auto *so = qstyleoption_cast<const QStyleOptionSpinBox *>(opt);
            if (!so || so->buttonSymbols == QAbstractSpinBox::NoButtons)
                return;
            const bool hot = opt->state & State_MouseOver;
            const bool sunken = opt->state & State_Sunken;
            // Hover and press apply to the active half alone: with the mouse on the upper button,
            // Up is drawn hot and Down normal.
            for (const SubControl sc : {SC_SpinBoxUp, SC_SpinBoxDown}) {
                const QRect r = subControlRect(cc, opt, sc, w);
                const bool active = so->activeSubControls & sc;
                drawGlyphButton(p, r, glyphState(opt, active && sunken, active && hot),
                                sc == SC_SpinBoxUp ? Glyph::Up : Glyph::Down);
            }
        }
    }

private:
    LookStyle() = default;

    // Reads the kind stored by applyTo() rather than classifying again, so changes to the control
    // after that do not alter how it is painted.
    static int kindOf(const QWidget *w)
    {
        const auto it = records().constFind(w);
        return it == records().cend() ? NotSkinned : it->kind;
    }

    static QColor baseOf(const QStyleOption *opt, const QWidget *w)
    {
        const auto it = records().constFind(w);
        if (it != records().cend() && it->base.isValid())
            return it->base;
        return opt->palette.color(QPalette::Button);
    }

    // Covers the three editor classes that can be read-only here; for another widget, such as a
    // list, the answer is false.
    static bool readOnly(const QWidget *w)
    {
        if (const auto *e = qobject_cast<const QLineEdit *>(w))
            return e->isReadOnly();
        if (const auto *t = qobject_cast<const QTextEdit *>(w))
            return t->isReadOnly();
        if (const auto *t = qobject_cast<const QPlainTextEdit *>(w))
            return t->isReadOnly();
        return false;
    }

    // Colour of the field and of the ring just inside its border. Both use this function so that
    // no seam shows between them; disabled and read-only fields take the button colour.
    static QColor innerColour(const QStyleOption *opt, const QWidget *w)
    {
        const bool disabled = !(opt->state & State_Enabled);
        return disabled || readOnly(w) ? opt->palette.color(QPalette::Button) : opt->palette.color(QPalette::Base);
    }

    // Disabled outranks pressed, and pressed outranks hot, so a disabled button under the mouse
    // still yields GlyphDisabled.
    static int glyphState(const QStyleOption *opt, bool pressed, bool hot)
    {
        if (!(opt->state & State_Enabled))
            return GlyphDisabled;
        if (pressed)
            return GlyphPressed;
        return hot ? GlyphHot : GlyphNormal;
    }

    // Two nested one-pixel rings: the border itself, then one in the field's colour that hides
    // what the proxied style drew there.
    void drawBorder(const QStyleOption *opt, QPainter *p, const QWidget *w, const QRect &r) const
    {
        p->save();
        const bool disabled = !(opt->state & State_Enabled);
        frame(p, r, disabled ? darker(baseOf(opt, w), 32) : BorderColour);
        frame(p, r.adjusted(1, 1, -1, -1), innerColour(opt, w));
        p->restore();
    }

    // Paints from the outside in: a ring of base colour, the dark frame, the face, then the inner
    // face. A 75 by 23 button has a frame of 73 by 21, a face of 71 by 19 and an inner face of 67
    // by 15.
    void drawPushFace(const QStyleOption *opt, QPainter *p, const QWidget *w) const
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        const QRect r = opt->rect;
        const QColor base = baseOf(opt, w);
        const bool disabled = !(opt->state & State_Enabled);
        const bool pressed = opt->state & State_Sunken;
        const bool checked = opt->state & (State_On | State_NoChange);
        const bool hot = opt->state & State_MouseOver;
        bool isDefault = false;
        // The cast yields null for an option of another type; the button then counts as not
        // default.
        if (const auto *bo = qstyleoption_cast<const QStyleOptionButton *>(opt))
            isDefault = bo->features & QStyleOptionButton::DefaultButton;
        const bool focused = opt->state & State_HasFocus;

        frame(p, r, base);
        const QRect edge = r.adjusted(1, 1, -1, -1);
        frame(p, edge, disabled ? darker(base, 32) : PushFrame);
        const QRect face = edge.adjusted(1, 1, -1, -1);
        if (disabled) {
            p->fillRect(face, PushDisabledFill);
        } else {
            // The first match wins: pressed, hot, checked, then focused or default. The inner face
            // is chosen separately, so a checked button under the mouse has the hot rim with the
            // pressed inner face.
            const int row = pressed ? FacePressed
                            : hot   ? FaceHot
                            : checked ? FaceChecked
                            : (focused || isDefault) ? FaceFocused
                                                     : FaceNormal;
            fill(p, face, PushFace[row]);
            fill(p, face.adjusted(2, 2, -2, -2), PushFace[pressed || checked ? InnerPressed : InnerNormal]);
        }
        // Rounded corners from single pixels.
        const QColor dark = disabled ? darker(base, 21) : PushCornerDark;
        const QColor light = disabled ? darker(base, 17) : PushCornerLight;
        // Each corner of the frame is rubbed out with the base colour, then softened by a dark
        // pixel diagonally inside and a light one on either side. With the frame's corner at
        // (1,1), that is base at (1,1), dark at (2,2), and light at (2,1) and (1,2). This must
        // follow the fills, which would cover the dark pixels.
        const QPoint corners[4] = {edge.topLeft(), edge.topRight(), edge.bottomLeft(), edge.bottomRight()};
        for (const QPoint &c : corners) {
            p->setPen(base);
            p->drawPoint(c);
        }
        p->setPen(dark);
        p->drawPoint(edge.topLeft() + QPoint(1, 1));
        p->drawPoint(edge.topRight() + QPoint(-1, 1));
        p->drawPoint(edge.bottomLeft() + QPoint(1, -1));
        p->drawPoint(edge.bottomRight() + QPoint(-1, -1));
        p->setPen(light);
        p->drawPoint(edge.topLeft() + QPoint(1, 0));
        p->drawPoint(edge.topLeft() + QPoint(0, 1));
        p->drawPoint(edge.topRight() + QPoint(-1, 0));
        p->drawPoint(edge.topRight() + QPoint(0, 1));
        p->drawPoint(edge.bottomLeft() + QPoint(1, 0));
        p->drawPoint(edge.bottomLeft() + QPoint(0, -1));
        p->drawPoint(edge.bottomRight() + QPoint(-1, 0));
        p->drawPoint(edge.bottomRight() + QPoint(0, -1));
        p->restore();
    }

    void drawCheckBox(const QStyleOption *opt, QPainter *p, const QWidget *w) const
    {
        p->save();
        const bool disabled = !(opt->state & State_Enabled);
        const bool pressed = opt->state & State_Sunken;
        const bool hot = opt->state & State_MouseOver;
        // A fixed 13-pixel square at the left edge, centred vertically: in a rectangle 13 high
        // from y = 0 the centre is 6 and the box starts at 0.
        const QRect box(opt->rect.left(), opt->rect.center().y() - 6, 13, 13);
        frame(p, box, disabled ? darker(baseOf(opt, w), 32) : BoxFrame);
        const QRect in = box.adjusted(1, 1, -1, -1);
        if (disabled)
            p->fillRect(in, Qt::white);
        else
            fill(p, in, CheckBox[pressed ? BoxPressed : hot ? BoxHot : BoxNormal]);
        const QRect mark = in.adjusted(2, 2, -2, -2);
        // Tested before State_On, so a partly checked box shows a filled square and no tick.
        if (opt->state & State_NoChange) {
            p->fillRect(mark, disabled  ? QColor(206, 203, 189)
                              : pressed ? QColor(24, 138, 24)
                              : hot     ? QColor(33, 162, 33)
                                        : QColor(115, 195, 115));
        } else {
            // A pale plate over the middle of the box leaves the hot gradient as a two-pixel ring.
            // It is painted before the tick, which must lie on top.
            if (hot && !pressed)
                p->fillRect(mark, (opt->state & State_On) ? QColor(247, 247, 247) : QColor(231, 231, 231));
            if (opt->state & State_On) {
                // Seven short strokes: down to the bottom, then up to the right.
                p->setPen(disabled ? CheckMarkDisabled : CheckMark);
                const int x0 = in.left() + 2, y0 = in.top() + 4;
                // Top of each stroke, in pixels below y0; a stroke is three pixels tall. For a box
                // at (0,0), x0 = 3 and y0 = 5: the tick starts in column 3 at rows 7 to 9, is
                // lowest in column 5 at rows 9 to 11, and ends in column 9 at rows 5 to 7.
                static const int drop[7] = {2, 3, 4, 3, 2, 1, 0};
                for (int i = 0; i < 7; ++i)
                    p->drawLine(x0 + i, y0 + drop[i], x0 + i, y0 + drop[i] + 2);
            }
        }
        p->restore();
    }

    void drawRadio(const QStyleOption *opt, QPainter *p, const QWidget *w) const
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        const bool disabled = !(opt->state & State_Enabled);
        const bool pressed = opt->state & State_Sunken;
        const bool hot = opt->state & State_MouseOver;
        // The half-pixel shift puts the one-pixel outline on pixel centres, where antialiasing
        // keeps it sharp. A diameter of 14 thus covers 15 pixels.
        const QRectF circle(opt->rect.left() + 0.5, opt->rect.center().y() - 7 + 0.5, 14, 14);
        p->setPen(RadioOutline);
        p->setBrush(disabled ? darker(baseOf(opt, w), 16) : RadioFill);
        p->drawEllipse(circle);
        QPainterPath inside;
        inside.addEllipse(circle.adjusted(1, 1, -1, -1));
        // fill() paints rectangles, so the clip is what makes the gradient round. It lies one
        // pixel inside the outline and leaves a thin rim of the brush colour visible.
        p->setClipPath(inside);
        if (!disabled)
            fill(p, circle.toAlignedRect(), RadioCircle[pressed ? BoxPressed : hot ? BoxHot : BoxNormal]);
        p->setClipping(false);
        if (hot && !pressed) {
            p->setPen(Qt::NoPen);
            p->setBrush(RadioHotInner);
            // Leaves the hot gradient showing as a ring around a disc 8 across. The dot, 6 across,
            // is drawn after it.
            p->drawEllipse(circle.adjusted(3, 3, -3, -3));
        }
        if (opt->state & State_On) {
            const QRectF dot = circle.adjusted(4, 4, -4, -4);
            QLinearGradient g(dot.topLeft(), dot.bottomLeft());
            const Gradient &d = RadioDot[disabled ? DotDisabled : DotNormal];
            g.setColorAt(0, d.topLeft);
            g.setColorAt(1, d.bottomLeft);
            p->setPen(disabled ? RadioDotArcDisabled : RadioDotArc);
            p->setBrush(g);
            p->drawEllipse(dot);
        }
        p->restore();
    }

    // `state` must be one of the Glyph enumerators from glyphState(), as it indexes the colour
    // tables unchecked.
    void drawGlyphButton(QPainter *p, const QRect &r, int state, Glyph glyph) const
    {
        if (r.width() < 4 || r.height() < 4)
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        fill(p, r, GlyphFace[state]);
        // Covers all but the outermost pixel, so GlyphFace remains as a one-pixel rim.
        fill(p, r.adjusted(1, 1, -1, -1), GlyphInner[state]);
        p->setPen(GlyphCorner[state]);
        p->drawPoint(r.topLeft());
        p->drawPoint(r.topRight());
        p->drawPoint(r.bottomLeft());
        p->drawPoint(r.bottomRight());
        const QColor c = state == GlyphDisabled ? GlyphColourDisabled : GlyphColour;
        const QPoint m = r.center();
        p->setPen(c);
        switch (glyph) {
        case Glyph::Chevron:
            // Two rows thick, pointing down.
            for (int i = 0; i < 4; ++i) {
                // The two arms close in on the centre: at i = 0 they stand at m.x() - 3 and m.x()
                // + 3 on rows -2 and -1 from the middle, and at i = 3 they meet at m.x() on rows
                // +1 and +2.
                p->drawLine(m.x() - 3 + i, m.y() - 2 + i, m.x() - 3 + i, m.y() - 1 + i);
                p->drawLine(m.x() + 3 - i, m.y() - 2 + i, m.x() + 3 - i, m.y() - 1 + i);
            }
            break;
        case Glyph::Up:
        case Glyph::Down: {
            // The rows are 1, 3 and 5 pixels wide. For Up the tip is at m.y() - 1 and the widest
            // row at m.y() + 1; Down mirrors this.
            const int dir = glyph == Glyph::Up ? -1 : 1;
            for (int i = 0; i < 3; ++i)
                p->drawLine(m.x() - i, m.y() + dir * (1 - i), m.x() + i, m.y() + dir * (1 - i));
            break;
        }
        case Glyph::Left:
        case Glyph::Right: {
            const int dir = glyph == Glyph::Left ? -1 : 1;
            for (int i = 0; i < 3; ++i)
                p->drawLine(m.x() + dir * (1 - i), m.y() - i, m.x() + dir * (1 - i), m.y() + i);
            break;
        }
        }
        p->restore();
    }
};

bool framed(const QFrame *f)
{
    return f->frameShape() != QFrame::NoFrame && f->frameWidth() > 0;
}

// Gives one widget the look if its kind is skinned, recording first what removeFrom() will need.
void applyTo(QWidget *w, const QColor &base)
{
    // A second pass must not record again: the control's own style is now LookStyle, which would
    // be saved as `previous` and put back on removal. It also means that a different `base` has no
    // effect until the look is taken off.
    if (records().contains(w))
        return;
    const int kind = ClassifyControl(w);
    if (kind < PushButtonKind || kind > UpDownKind)
        return;
    Record rec;
    rec.kind = kind;
    rec.base = base;
    // Without this attribute style() returns a style the control merely inherits. Leaving
    // `previous` null lets removal return the control to inheriting it.
    if (w->testAttribute(Qt::WA_SetStyle))
        rec.previous = w->style();
    rec.setHover = !w->testAttribute(Qt::WA_Hover);
    // Entered before setStyle(), so that the style finds the kind from its first use on this
    // widget.
    records().insert(w, rec);
    // Uses the address as a key and does not touch the dying widget. Without it, a new widget at
    // the same address would pass for one that has the look.
    QObject::connect(w, &QObject::destroyed, qApp, [w] { records().remove(w); });
    // With WA_Hover Qt repaints the control when the mouse enters or leaves, which the hot faces
    // depend on.
    if (rec.setHover)
        w->setAttribute(Qt::WA_Hover);
    w->setStyle(LookStyle::instance());
    w->update();
}

void removeFrom(QWidget *w)
{
    const auto it = records().find(w);
    if (it == records().end())
        return;
    // A copy, because erasing the entry invalidates the iterator.
    const Record rec = *it;
    records().erase(it);
    // Done before setStyle(), so that a hover setting made by the returning style as it polishes
    // the control is kept.
    if (rec.setHover)
        w->setAttribute(Qt::WA_Hover, false);
    w->setStyle(rec.previous.data());
    w->update();
}

// Visits the widget itself and then its descendants, including dialogs parented to it. Children
// that are not widgets, such as layouts, are passed over.
void walk(QWidget *w, bool enable, const QColor &base)
{
    if (enable)
        applyTo(w, base);
    else
        removeFrom(w);
    // The calendar's own spin box and buttons are part of a control that
    // keeps the program's look.
    if (ClassifyControl(w) == MonthCalendarKind)
        return;
    for (QObject *child : w->children())
        if (auto *cw = qobject_cast<QWidget *>(child))
            walk(cw, enable, base);
}
}

// The order of the tests matters, since a derived class also matches its base: the more special
// class has to come first. Null gives NotSkinned.
int ClassifyControl(const QWidget *w)
{
    if (!w)
        return NotSkinned;
    // Derives from QPushButton, so it must be turned away before the next test.
    if (qobject_cast<const QCommandLinkButton *>(w))
        return NotSkinned;
    if (qobject_cast<const QPushButton *>(w))
        return PushButtonKind;
    if (qobject_cast<const QCheckBox *>(w))
        return CheckBoxKind;
    if (qobject_cast<const QRadioButton *>(w))
        return RadioButtonKind;
    if (qobject_cast<const QComboBox *>(w))
        return DropDownKind;
    // Also a QAbstractSpinBox, so it is decided here. With a calendar popup it is painted as a
    // combo box, hence the drop-down kind.
    if (const auto *d = qobject_cast<const QDateTimeEdit *>(w))
        return d->calendarPopup() ? DropDownKind : NotSkinned;
    if (qobject_cast<const QAbstractSpinBox *>(w))
        return UpDownKind;
    if (const auto *e = qobject_cast<const QLineEdit *>(w))
        return e->hasFrame() ? BorderedKind : NotSkinned;
    if (const auto *v = qobject_cast<const QAbstractItemView *>(w)) {
        // The list that drops from a combo box.
        if (w->parentWidget() && w->parentWidget()->inherits("QComboBoxPrivateContainer"))
            return BorderedKind;
        return framed(v) ? BorderedKind : NotSkinned;
    }
    // Both classes derive from QFrame, which makes the cast valid once either test has passed.
    if (qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w))
        return framed(static_cast<const QFrame *>(w)) ? BorderedKind : NotSkinned;
    // From here on the kinds lie above UpDownKind, and applyTo() leaves such controls alone.
    if (qobject_cast<const QScrollBar *>(w))
        return ScrollBarKind;
    if (qobject_cast<const QCalendarWidget *>(w))
        return MonthCalendarKind;
    if (qobject_cast<const QTabBar *>(w) || qobject_cast<const QTabWidget *>(w))
        return TabKind;
    if (qobject_cast<const QProgressBar *>(w))
        return ProgressKind;
    if (qobject_cast<const QSlider *>(w))
        return TrackBarKind;
    return NotSkinned;
}

void ApplyControlLook(QWidget *window, bool enable, const QColor &base)
{
    if (window)
        walk(window, enable, base);
}

// Compares the pointer and never follows it, so even the address of a destroyed control may be
// asked about.
bool HasControlLook(const QWidget *control)
{
    return records().contains(control);
}
