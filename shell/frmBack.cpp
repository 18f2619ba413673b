/*
 * Draws the navigator's pictures in code and turns mouse actions on them into opened windows.
 * Static tables describe the marks, reports and arrows; the constructor makes a label for each
 * mark, tab and report slot, and showArea places the marks that the current area, edition and
 * version call for. The labels have no click handlers of their own: eventFilter sees their events
 * and calls tabClick, markClick or reportClick, the last two opening windows through
 * WindowRegistry. A tab or mark keeps its picture number as a property next to the pixmap drawn
 * from it. While painting, the canvas reads the area and the mark positions back from frmBack.
 */
#include "frmBack.h"
#include "Globals.h"
#include "MessageService.h"
#include "WindowRegistry.h"
#include "frmMain.h"

#include <QCloseEvent>
#include <QCheckBox>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {
// Canvas size in pixels; the navigator fixes itself to the same size.
constexpr int kWidth = 780;
constexpr int kHeight = 450;
constexpr QSize kMarkSize(100, 76);
constexpr QSize kTabSize(120, 64);

// Places are kept in twips, as the layout was drawn; the screen has 15 to a pixel.
int px(int twips) { return twips / 15; }

// The base colour from which the canvas, tabs and marks derive their shades. Area 8 has no case of
// its own: like any unlisted number it takes the default.
QColor areaColour(int area)
{
    switch (area) {
    case 4: return QColor(0x2f, 0x7f, 0xc1);
    case 5: return QColor(0x7a, 0x5c, 0xc4);
    case 6: return QColor(0xd0, 0x80, 0x2a);
    case 7: return QColor(0x2f, 0x9a, 0x6a);
    default: return QColor(0x5b, 0x67, 0x7a);
    }
}

QString areaName(int area)
{
    switch (area) {
    case 4: return QStringLiteral("采购");
    case 5: return QStringLiteral("批发");
    case 6: return QStringLiteral("零售");
    case 7: return QStringLiteral("库存");
    default: return QStringLiteral("系统");
    }
}

QString areaTitle(int area)
{
    switch (area) {
    case 4: return QStringLiteral("采购业务流程");
    case 5: return QStringLiteral("批发业务流程");
    case 6: return QStringLiteral("零售业务流程");
    case 7: return QStringLiteral("库存业务管理");
    default: return QStringLiteral("系统维护");
    }
}

// Each value needs a case in drawGlyph, or nothing is drawn for it. Lock, Pill and Door are used
// by toolIcon alone.
enum class Glyph { Doc, DocReturn, Chart, Coin, Cart, Box, BoxMove, BoxMinus, BoxPlus, BoxCheck, Tag, Gear, Person, DiskUp, DiskDown, Lock, Pill, Door };

struct MarkDef {
    // Object name of the label and its key in m_marks, so it must be unique.
    const char *name;
    // The thousands give the area whose colour the mark takes. The last digit must be 0, because
    // the highlighted picture is this number plus 1: 6020 becomes 6021 under the pointer.
    int picture;
    const char *caption;
    Glyph glyph;
    const char *item;     // the main window's menu item that grants it
    // A suffix after a colon belongs to the name and is passed on whole, so frmLossForm:0 and
    // frmLossForm:1 are looked up separately. ShowReport:41 has the same form as the names
    // reportClick builds.
    const char *window;   // registry name
    // Handed to WindowRegistry::open; only the four marks of the system area set it.
    bool keepBehind;
};

const MarkDef kMarks[] = {
    {"imgMarkOrderForm", 4010, "订货", Glyph::Doc, "mnuJHOrder", "frmOrder", false},
    {"imgMarkJHForm", 4020, "进货", Glyph::Box, "mnuJHJH", "frmJH", false},
    {"imgMarkStock", 4030, "库存", Glyph::Chart, "mnuReportStock", "ShowReport:41", false},
    {"imgMarkTHForm", 4040, "退货", Glyph::DocReturn, "mnuJHTH", "frmTH", false},
    {"imgMarkJKForm", 4050, "供货商结款", Glyph::Coin, "mnuJKByJH", "frmJK", false},
    {"imgMarkBatchOrder", 5010, "批发订单", Glyph::Doc, "mnuBSOrderform", "frmBSOrderForm", false},
    {"imgMarkBatchSaleTH", 5020, "批发退货", Glyph::DocReturn, "mnuBatchTHForm", "frmBSTH", false},
    {"imgMarkBatchJK", 5030, "客户结款", Glyph::Coin, "mnuBatchJKForm", "frmBSJKForm", false},
    {"imgMarkBatchSale", 5040, "批发销售", Glyph::BoxMove, "mnuBatchSaleForm", "frmBatchSaleForm", false},
    {"imgMarkSale", 6010, "零售", Glyph::Cart, "mnuSaleSale", "frmSaleForm", false},
    {"imgMarkSaleTH", 6020, "零售退货", Glyph::DocReturn, "mnuSaleTH", "frmSaleTHForm", false},
    {"imgMarkPD", 7010, "盘点", Glyph::BoxCheck, "mnuStockPD", "frmPDForm", false},
    {"imgMarkTrans", 7020, "调拨", Glyph::BoxMove, "mnuStockTrans", "frmTransForm", false},
    {"imgMarkChangPrice", 7030, "调整售价", Glyph::Tag, "mnuChangePriceBySale", "frmChangeSalePrice", false},
    {"imgMarkLoss", 7040, "报损", Glyph::BoxMinus, "mnuStockLoss", "frmLossForm:0", false},
    {"imgMarkMove", 7050, "报溢", Glyph::BoxPlus, "mnuSYMgr", "frmLossForm:1", false},
    {"imgMarkSystem", 8010, "系统设置", Glyph::Gear, "mnuToolSet", "frmSetSysInfo", true},
    {"imgMarkRight", 8020, "用户管理", Glyph::Person, "mnuToolUsers", "frmUserAdmin", true},
    {"imgMarkBack", 8030, "数据备份", Glyph::DiskUp, "mnuDataBackUp", "frmBackup", true},
    {"imgMarkRestor", 8040, "数据恢复", Glyph::DiskDown, "mnuDataRestore", "frmRestore", true},
};

// Labels in m_marks take their names from this table, so for them the result is not null.
// markClick tests it because its name may come from another caller.
const MarkDef *markDef(const QString &name)
{
    for (const MarkDef &m : kMarks) {
        if (name == QLatin1String(m.name))
            return &m;
    }
    return nullptr;
}

// Expects the normal number, ending in 0; NavArt::picture rounds a highlighted one down first.
const MarkDef *markByPicture(int picture)
{
    for (const MarkDef &m : kMarks) {
        if (m.picture == picture)
            return &m;
    }
    return nullptr;
}

struct ReportDef {
    const char *caption;
    // Joined to "ShowReport:" to form the registry name. Zero marks an empty slot, which showArea
    // does not treat as granted.
    int kind;
    // Menu item whose enabled state decides, at layout time, whether the kind is stored on the
    // label.
    const char *item;
};

// Report labels 0 to 5 of each area; an empty caption shows nothing.
const ReportDef kReports[5][6] = {
    {{"按药品订货汇总报表", 11, "mnuReportOrder"}, {"按分类订货汇总报表", 12, "mnuReportOrder"},
     {"按药品进货汇总报表", 21, "mnuReportJH"}, {"按分类进货汇总报表", 22, "mnuReportJH"},
     {"按药品退货汇总报表", 31, "mnuReportTH"}, {"按分类退货汇总报表", 32, "mnuReportTH"}},
    {{"按药品批发订货报表", 61, "mnuRptBorder"}, {"按类别批发订货报表", 62, "mnuRptBorder"},
     {"按药品批发汇总报表", 551, "mnuReportSale"}, {"按类别批发汇总报表", 552, "mnuReportSale"},
     {"按客户批发汇总报表", 553, "mnuReportSale"}, {"", 0, ""}},
    {{"按药品汇总报表", 511, "mnuRptSale"}, {"按分类汇总报表", 512, "mnuReportSale"},
     {"按操作员汇总报表", 513, "mnuReportSale"}, {"按药品统计销售利润", 83, "mnuReportGain"},
     {"", 0, ""}, {"", 0, ""}},
    {{"库存汇总报表", 41, "mnuReportStock"}, {"按库房汇总报表", 42, "mnuReportStock"},
     {"按批号汇总报表", 43, "mnuReportStock"}, {"入库汇总报表", 44, "mnuReportStock"},
     {"出库汇总报表", 45, "mnuReportStock"}, {"", 0, ""}},
    {{"", 0, ""}, {"", 0, ""}, {"", 0, ""}, {"", 0, ""}, {"", 0, ""}, {"", 0, ""}},
};

// Arrows of each area's diagram, from mark to mark.
struct Flow {
    // Needed besides the two names because a mark can serve in several diagrams: imgMarkStock has
    // arrows in areas 4 and 7.
    int area;
    const char *from;
    const char *to;
};
// Painting skips an arrow unless both its marks are laid out, so the order marks can be listed
// here although some editions or versions leave them out.
const Flow kFlows[] = {
    {4, "imgMarkOrderForm", "imgMarkJHForm"}, {4, "imgMarkJHForm", "imgMarkStock"},
    {4, "imgMarkStock", "imgMarkTHForm"},     {4, "imgMarkJHForm", "imgMarkJKForm"},
    {4, "imgMarkTHForm", "imgMarkJKForm"},    {5, "imgMarkBatchOrder", "imgMarkBatchSale"},
    {5, "imgMarkBatchSale", "imgMarkBatchJK"}, {5, "imgMarkBatchSaleTH", "imgMarkBatchJK"},
    {6, "imgMarkSale", "imgMarkSaleTH"},      {7, "imgMarkTrans", "imgMarkStock"},
    {7, "imgMarkMove", "imgMarkStock"},       {7, "imgMarkLoss", "imgMarkStock"},
    {7, "imgMarkPD", "imgMarkStock"},
};

// ------------------------------------------------------------------ drawing

void drawBox(QPainter &p, const QRectF &r, const QColor &c)
{
    QPolygonF front;
    // Depth of the box, taken off both width and height so that the three faces stay inside r. A
    // width of 50 gives 11 and leaves a front face 39 wide.
    const qreal d = r.width() * 0.22;
    front << QPointF(r.left(), r.top() + d) << QPointF(r.right() - d, r.top() + d) << QPointF(r.right() - d, r.bottom())
          << QPointF(r.left(), r.bottom());
    QPolygonF top;
    top << QPointF(r.left(), r.top() + d) << QPointF(r.left() + d, r.top()) << QPointF(r.right(), r.top())
        << QPointF(r.right() - d, r.top() + d);
    QPolygonF side;
    side << QPointF(r.right() - d, r.top() + d) << QPointF(r.right(), r.top()) << QPointF(r.right(), r.bottom() - d)
         << QPointF(r.right() - d, r.bottom());
    p.setBrush(c.lighter(150));
    p.drawPolygon(top);
    p.setBrush(c.darker(115));
    p.drawPolygon(side);
    p.setBrush(c);
    p.drawPolygon(front);
}

// Draws the shaft, then a solid triangle with its point at `to`. The other two corners lie `head`
// back, 0.45 radians to either side of the shaft: from (0, 0) to (100, 0) with a head of 12 they
// fall near (89.2, 5.2) and (89.2, -5.2). The painter's brush is left set to the pen colour.
void drawArrow(QPainter &p, QPointF from, QPointF to, qreal head)
{
    p.drawLine(from, to);
    const qreal a = qAtan2(to.y() - from.y(), to.x() - from.x());
    QPolygonF tip;
    tip << to << to - QPointF(head * qCos(a - 0.45), head * qSin(a - 0.45))
        << to - QPointF(head * qCos(a + 0.45), head * qSin(a + 0.45));
    p.setBrush(p.pen().color());
    p.drawPolygon(tip);
}

// Positions are fractions of r, so one drawing serves both the 22-pixel report icon and the
// 44-pixel glyph on a mark. Saving and restoring the painter lets callers keep their own pen,
// brush and font.
void drawGlyph(QPainter &p, Glyph g, const QRectF &r, const QColor &c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = c.darker(160);
    // The outline grows with the glyph but stays at least one pixel wide: a width of 44 gives
    // about 1.8, while 22 would give 0.9 and is raised to 1.
    p.setPen(QPen(ink, qMax<qreal>(1.0, r.width() / 24)));
    const qreal w = r.width(), h = r.height();
    // A page with its top right corner cut off by 30% of its width, and three lines at 43, 61 and
    // 79% of its height.
    auto doc = [&](const QRectF &d) {
        const qreal f = d.width() * 0.3;
        QPainterPath path;
        path.moveTo(d.topLeft());
        path.lineTo(d.right() - f, d.top());
        path.lineTo(d.right(), d.top() + f);
        path.lineTo(d.bottomRight());
        path.lineTo(d.bottomLeft());
        path.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(path);
        for (int i = 1; i <= 3; ++i) {
            const qreal y = d.top() + d.height() * (0.25 + 0.18 * i);
            p.drawLine(QPointF(d.left() + d.width() * 0.18, y), QPointF(d.right() - d.width() * 0.18, y));
        }
    };
    switch (g) {
    case Glyph::Doc:
        doc(QRectF(r.left() + w * 0.22, r.top() + h * 0.08, w * 0.56, h * 0.84));
        break;
    case Glyph::DocReturn:
        // Shorter than the page for Doc, to leave room below for the arrow that runs from right to
        // left.
        doc(QRectF(r.left() + w * 0.3, r.top() + h * 0.02, w * 0.5, h * 0.7));
        p.setPen(QPen(c.darker(110), w / 12, Qt::SolidLine, Qt::RoundCap));
        drawArrow(p, QPointF(r.left() + w * 0.8, r.top() + h * 0.88), QPointF(r.left() + w * 0.12, r.top() + h * 0.88), w / 6);
        break;
    case Glyph::Chart: {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(r.left() + w * 0.1, r.top() + h * 0.1, w * 0.8, h * 0.8));
        const qreal bars[] = {0.35, 0.6, 0.45, 0.75};
        for (int i = 0; i < 4; ++i) {
            p.setBrush(i % 2 ? c : c.lighter(140));
            // The bars stand on a common line at 85% of the height, and y grows downwards, so the
            // top of a bar is that line minus its height.
            const qreal bh = h * 0.7 * bars[i];
            p.drawRect(QRectF(r.left() + w * (0.18 + 0.17 * i), r.top() + h * 0.85 - bh, w * 0.12, bh));
        }
        break;
    }
    case Glyph::Coin:
        // Each disc is shifted right and up and painted over the one before, which gives a stack.
        // A factor of 100 leaves the first disc's colour unchanged.
        for (int i = 0; i < 3; ++i) {
            p.setBrush(QColor(0xf2, 0xc1, 0x4e).darker(100 + 8 * i));
            p.drawEllipse(QRectF(r.left() + w * (0.12 + 0.12 * i), r.top() + h * (0.45 - 0.15 * i), w * 0.55, h * 0.4));
        }
        break;
    case Glyph::Cart: {
        // The outline is an open path, which a brush would fill as if it were closed. Tabs and
        // marks arrive here with their gradient brush still set, so it has to be cleared.
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(r.left() + w * 0.05, r.top() + h * 0.2);
        path.lineTo(r.left() + w * 0.22, r.top() + h * 0.2);
        path.lineTo(r.left() + w * 0.32, r.top() + h * 0.65);
        path.lineTo(r.left() + w * 0.85, r.top() + h * 0.65);
        path.lineTo(r.left() + w * 0.92, r.top() + h * 0.32);
        path.lineTo(r.left() + w * 0.26, r.top() + h * 0.32);
        p.drawPath(path);
        p.setBrush(c);
        p.drawRect(QRectF(r.left() + w * 0.32, r.top() + h * 0.38, w * 0.5, h * 0.2));
        p.setBrush(ink);
        p.drawEllipse(QPointF(r.left() + w * 0.38, r.top() + h * 0.8), w * 0.07, w * 0.07);
        p.drawEllipse(QPointF(r.left() + w * 0.78, r.top() + h * 0.8), w * 0.07, w * 0.07);
        break;
    }
    case Glyph::Box:
    case Glyph::BoxMove:
    case Glyph::BoxMinus:
    case Glyph::BoxPlus:
    case Glyph::BoxCheck: {
        drawBox(p, QRectF(r.left() + w * 0.15, r.top() + h * 0.15, w * 0.6, h * 0.7), c.lighter(120));
        p.setPen(QPen(c.darker(130), w / 10, Qt::SolidLine, Qt::RoundCap));
        // Centre of the badge at the lower right, with s as about half its width. A plain Box
        // matches none of the tests below and gets no badge.
        const QPointF m(r.left() + w * 0.78, r.top() + h * 0.72);
        const qreal s = w * 0.14;
        if (g == Glyph::BoxMove)
            drawArrow(p, QPointF(m.x() - s * 1.4, m.y()), QPointF(m.x() + s, m.y()), w / 7);
        else if (g == Glyph::BoxMinus)
            p.drawLine(QPointF(m.x() - s, m.y()), QPointF(m.x() + s, m.y()));
        else if (g == Glyph::BoxPlus) {
            p.drawLine(QPointF(m.x() - s, m.y()), QPointF(m.x() + s, m.y()));
            p.drawLine(QPointF(m.x(), m.y() - s), QPointF(m.x(), m.y() + s));
        } else if (g == Glyph::BoxCheck) {
            p.drawLine(QPointF(m.x() - s, m.y()), QPointF(m.x() - s * 0.2, m.y() + s * 0.8));
            p.drawLine(QPointF(m.x() - s * 0.2, m.y() + s * 0.8), QPointF(m.x() + s * 1.1, m.y() - s));
        }
        break;
    }
    case Glyph::Tag: {
        QPainterPath path;
        path.moveTo(r.left() + w * 0.1, r.top() + h * 0.3);
        path.lineTo(r.left() + w * 0.55, r.top() + h * 0.1);
        path.lineTo(r.left() + w * 0.9, r.top() + h * 0.45);
        path.lineTo(r.left() + w * 0.45, r.top() + h * 0.9);
        path.lineTo(r.left() + w * 0.1, r.top() + h * 0.55);
        path.closeSubpath();
        p.setBrush(c.lighter(130));
        p.drawPath(path);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(r.left() + w * 0.3, r.top() + h * 0.4), w * 0.07, w * 0.07);
        // The point size follows the height, 11 for a height of 40. The floor of 6 keeps it
        // positive for tiny glyphs, as QFont requires.
        p.setFont(QFont(p.font().family(), qMax(6, int(h * 0.28)), QFont::Bold));
        p.drawText(QRectF(r.left() + w * 0.3, r.top() + h * 0.3, w * 0.5, h * 0.45), Qt::AlignCenter, QStringLiteral("¥"));
        break;
    }
    case Glyph::Gear: {
        const QPointF o = r.center();
        // The smaller side sets the radius, so the gear stays round in the 44 by 40 space of a
        // mark, where R is 16.8.
        const qreal R = qMin(w, h) * 0.42;
        p.setBrush(c.lighter(120));
        QPainterPath path;
        // Sixteen points, 22.5 degrees apart, alternate between R and 0.78 R and so make eight
        // teeth. The first point starts the path and the others extend it.
        for (int i = 0; i < 16; ++i) {
            const qreal a = i * M_PI / 8;
            const qreal rr = (i % 2) ? R * 0.78 : R;
            const QPointF pt(o.x() + rr * qCos(a), o.y() + rr * qSin(a));
            i ? path.lineTo(pt) : path.moveTo(pt);
        }
        path.closeSubpath();
        p.drawPath(path);
        p.setBrush(Qt::white);
        p.drawEllipse(o, R * 0.3, R * 0.3);
        break;
    }
    case Glyph::Person:
        p.setBrush(c.lighter(130));
        p.drawEllipse(QRectF(r.left() + w * 0.34, r.top() + h * 0.08, w * 0.32, h * 0.34));
        // Qt counts angles in sixteenths of a degree, so this is the upper half of the ellipse.
        // Its rectangle reaches 128% of the height, but the half that is drawn ends at 88%, inside
        // r.
        p.drawChord(QRectF(r.left() + w * 0.14, r.top() + h * 0.48, w * 0.72, h * 0.8), 0, 180 * 16);
        break;
    case Glyph::DiskUp:
    case Glyph::DiskDown: {
        p.setBrush(c.lighter(110));
        p.drawRoundedRect(QRectF(r.left() + w * 0.12, r.top() + h * 0.12, w * 0.62, h * 0.76), 3, 3);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(r.left() + w * 0.24, r.top() + h * 0.12, w * 0.38, h * 0.26));
        p.drawRect(QRectF(r.left() + w * 0.22, r.top() + h * 0.55, w * 0.42, h * 0.33));
        p.setPen(QPen(c.darker(150), w / 10, Qt::SolidLine, Qt::RoundCap));
        // The arrow stands beside the disk, whose right edge is at 74% of the width; swapping its
        // end points turns it round.
        const qreal x = r.left() + w * 0.86;
        if (g == Glyph::DiskUp)
            drawArrow(p, QPointF(x, r.top() + h * 0.85), QPointF(x, r.top() + h * 0.2), w / 7);
        else
            drawArrow(p, QPointF(x, r.top() + h * 0.2), QPointF(x, r.top() + h * 0.85), w / 7);
        break;
    }
    case Glyph::Lock:
        p.setBrush(Qt::NoBrush);
        // The half arc ends at 38% of the height. The two lines carry it down to 48%, where the
        // body, painted later and starting at 45%, covers their ends.
        p.drawArc(QRectF(r.left() + w * 0.28, r.top() + h * 0.08, w * 0.44, h * 0.6), 0, 180 * 16);
        p.drawLine(QPointF(r.left() + w * 0.28, r.top() + h * 0.38), QPointF(r.left() + w * 0.28, r.top() + h * 0.48));
        p.drawLine(QPointF(r.left() + w * 0.72, r.top() + h * 0.38), QPointF(r.left() + w * 0.72, r.top() + h * 0.48));
        p.setBrush(QColor(0xf2, 0xc1, 0x4e));
        p.drawRoundedRect(QRectF(r.left() + w * 0.18, r.top() + h * 0.45, w * 0.64, h * 0.47), 3, 3);
        p.setBrush(ink);
        p.drawEllipse(QPointF(r.center().x(), r.top() + h * 0.65), w * 0.06, w * 0.06);
        break;
    case Glyph::Pill:
        p.save();
        // With the origin at the centre, the capsule turns about its own middle and its parts can
        // use symmetric coordinates.
        p.translate(r.center());
        p.rotate(-35);
        p.setBrush(c.lighter(140));
        p.drawRoundedRect(QRectF(-w * 0.42, -h * 0.17, w * 0.84, h * 0.34), h * 0.17, h * 0.17);
        p.setBrush(QColor(0xe0, 0x55, 0x55));
        // The coloured half is a half disc for the rounded left end plus a rectangle that stops at
        // x = 0, the middle of the capsule. In both, 17% of the height is the radius of the end.
        p.drawChord(QRectF(-w * 0.42, -h * 0.17, h * 0.34, h * 0.34), 90 * 16, 180 * 16);
        p.drawRect(QRectF(-w * 0.42 + h * 0.17, -h * 0.17, w * 0.42 - h * 0.17, h * 0.34));
        p.restore();
        break;
    case Glyph::Door: {
        p.setBrush(Qt::NoBrush);
        const QPointF o = r.center();
        const qreal R = qMin(w, h) * 0.34;
        p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), w / 9, Qt::SolidLine, Qt::RoundCap));
        // Starting at 120 degrees and running 300 anticlockwise, the arc ends at 60 and leaves a
        // gap at the top for the line.
        p.drawArc(QRectF(o.x() - R, o.y() - R, 2 * R, 2 * R), 120 * 16, 300 * 16);
        p.drawLine(QPointF(o.x(), o.y() - R * 1.2), QPointF(o.x(), o.y()));
        break;
    }
    }
    p.restore();
}

QPixmap tabPicture(int area, bool selected)
{
    QPixmap pm(kTabSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = areaColour(area);
    // Pulled in because half the pen's width falls outside the rectangle and would be cut off at
    // the pixmap's edge.
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(kTabSize)).adjusted(1.5, 1.5, -1.5, -1.5);
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    if (selected) {
        grad.setColorAt(0, c.lighter(125));
        grad.setColorAt(1, c.darker(110));
    } else {
        grad.setColorAt(0, QColor(0xf1, 0xf4, 0xf8));
        grad.setColorAt(1, QColor(0xd5, 0xdc, 0xe5));
    }
    p.setPen(QPen(selected ? c.darker(130) : QColor(0x9a, 0xa8, 0xb8), 1.5));
    p.setBrush(grad);
    p.drawRoundedRect(r, 10, 10);
    // The glyph ends at x = 46 and the caption's space starts at 48. A selected tab is filled with
    // the area's colour, so its glyph is drawn from white to stand out.
    drawGlyph(p, area == 8 ? Glyph::Gear : area == 7 ? Glyph::Box : area == 6 ? Glyph::Cart : area == 5 ? Glyph::BoxMove : Glyph::Doc,
              QRectF(10, 14, 36, 36), selected ? QColor(Qt::white) : c);
    QFont f = p.font();
    // A size in pixels, not points, keeps the text in proportion to the fixed pixmap whatever the
    // screen's resolution.
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(selected ? QColor(Qt::white) : QColor(0x33, 0x3d, 0x4a));
    p.drawText(QRectF(48, 0, kTabSize.width() - 52, kTabSize.height()), Qt::AlignCenter, areaName(area));
    return pm;
}

QPixmap markPicture(const MarkDef &m, bool highlight)
{
    QPixmap pm(kMarkSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour follows the mark's number, not the area on show: imgMarkStock is 4030 and keeps
    // the colour of area 4 in the stock diagram too.
    const QColor c = areaColour(m.picture / 1000);
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(kMarkSize)).adjusted(2, 2, -2, -2);
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    if (highlight) {
        grad.setColorAt(0, c.lighter(135));
        grad.setColorAt(1, c);
    } else {
        grad.setColorAt(0, Qt::white);
        // Only the hue is taken over; low saturation and high brightness make it a pale tint.
        grad.setColorAt(1, QColor::fromHsv(c.hsvHue(), 40, 245));
    }
    p.setPen(QPen(highlight ? c.darker(140) : c, highlight ? 3 : 1.5));
    p.setBrush(grad);
    p.drawRoundedRect(r, 12, 12);
    // The glyph covers y from 7 to 47 and the caption from 48 to 70, so they do not overlap.
    drawGlyph(p, m.glyph, QRectF(r.center().x() - 22, r.top() + 5, 44, 40), highlight ? c.lighter(170) : c);
    QFont f = p.font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(highlight ? QColor(Qt::white) : c.darker(150));
    p.drawText(QRectF(r.left(), r.bottom() - 26, r.width(), 22), Qt::AlignCenter, QString::fromUtf8(m.caption));
    return pm;
}

// Where the line between two marks leaves the first rectangle.
QPointF edgePoint(const QRectF &r, const QPointF &towards)
{
    const QPointF c = r.center();
    const qreal dx = towards.x() - c.x(), dy = towards.y() - c.y();
    // Coinciding centres give no direction, so the centre itself is returned.
    if (qFuzzyIsNull(dx) && qFuzzyIsNull(dy))
        return c;
    // Factors that stretch the line to the side edges and to the top or bottom edge, each moved
    // out by 6 pixels; the smaller one is met first. 1e9 replaces a division by zero. For two
    // marks centred at (294, 167) and (476, 169) they are 56/182, about 0.31, and 44/2 = 22, so
    // the arrow starts near (350, 167.6), 6 pixels right of the mark.
    const qreal sx = qFuzzyIsNull(dx) ? 1e9 : (r.width() / 2 + 6) / qAbs(dx);
    const qreal sy = qFuzzyIsNull(dy) ? 1e9 : (r.height() / 2 + 6) / qAbs(dy);
    const qreal s = qMin(sx, sy);
    return c + QPointF(dx * s, dy * s);
}

// The navigator's background: the area's title and the arrows of its diagram.
class NavCanvas : public QWidget {
public:
    // Only stores the navigator: the canvas is created inside frmBack's constructor, before the
    // labels exist, so nothing can be asked of it yet.
    NavCanvas(frmBack *nav, QWidget *parent) : QWidget(parent), m_nav(nav)
    {
        setObjectName(QStringLiteral("imgBack"));
        // Without tracking, Qt reports moves only while a button is held, and eventFilter could
        // not clear a highlight when the pointer returns to the background.
        setMouseTracking(true);
        setFixedSize(kWidth, kHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Read afresh at each paint, so the canvas holds no copy of the area and showArea only has
        // to request an update.
        const int area = m_nav->currentArea();
        const QColor c = areaColour(area);
        QLinearGradient grad(0, 0, 0, height());
        grad.setColorAt(0, QColor(0xfb, 0xfc, 0xfe));
        grad.setColorAt(1, QColor::fromHsv(c.hsvHue(), 18, 242));
        p.fillRect(rect(), grad);
        // The strip behind the tabs, which placeTabs puts at x = 12 with a width of 120.
        p.fillRect(QRect(0, 0, 144, height()), QColor(0xe4, 0xe9, 0xf0));
        p.setPen(QColor(0xc5, 0xce, 0xd9));
        p.drawLine(144, 0, 144, height());

        QFont f = font();
        f.setPixelSize(22);
        f.setBold(true);
        p.setFont(f);
        p.setPen(c.darker(130));
        p.drawText(QRect(170, 10, 400, 36), Qt::AlignLeft | Qt::AlignVCenter, areaTitle(area));
        p.setPen(QPen(c.lighter(140), 2));
        p.drawLine(170, 50, width() - 24, 50);

        p.setPen(QPen(c.lighter(115), 3, Qt::SolidLine, Qt::RoundCap));
        for (const Flow &flow : kFlows) {
            if (flow.area != area)
                continue;
            const QLabel *a = m_nav->mark(QString::fromLatin1(flow.from));
            const QLabel *b = m_nav->mark(QString::fromLatin1(flow.to));
            // isHidden tells whether the label itself was hidden, even while the navigator is not
            // on screen; isVisible would then be false for all marks. This drops the arrows of an
            // order mark that showArea left out.
            if (!a || !b || a->isHidden() || b->isHidden())
                continue;
            const QRectF ra = a->geometry(), rb = b->geometry();
            // Each end is worked out from its own rectangle towards the other's centre. The labels
            // lie above the canvas, so an arrow running from centre to centre would have its tip
            // covered.
            drawArrow(p, edgePoint(ra, rb.center()), edgePoint(rb, ra.center()), 12);
        }

        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(QColor(0x55, 0x60, 0x70));
        p.drawText(QRect(170, 354, 200, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("常用报表"));
        p.setPen(QColor(0xc5, 0xce, 0xd9));
        p.drawLine(250, 365, width() - 24, 365);
    }

private:
    frmBack *m_nav;
};
} // namespace

// Tabs are tried first: 4001 is area 4 with remainder 1, the selected tab. 4011 has remainder 11,
// so it is rounded down to mark 4010 and drawn highlighted. An unknown number gives a null pixmap.
QPixmap NavArt::picture(int id)
{
    const int area = id / 1000;
    if (area >= 4 && area <= 8 && id % 1000 <= 1)
        return tabPicture(area, id % 1000 == 1);
    if (const MarkDef *m = markByPicture(id - id % 10))
        return markPicture(*m, id % 10 == 1);
    return QPixmap();
}

QPixmap NavArt::reportIcon()
{
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawGlyph(p, Glyph::Chart, QRectF(0, 0, 22, 22), QColor(0x2f, 0x7f, 0xc1));
    return pm;
}

QIcon NavArt::toolIcon(const QString &key)
{
    // Built at the first call and kept. The colours repeat those of areaColour as literals, so a
    // change of colour there has to be made here as well.
    static const QHash<QString, QPair<Glyph, QColor>> glyphs = {
        {QStringLiteral("Lock"), {Glyph::Lock, QColor(0x5b, 0x67, 0x7a)}},
        {QStringLiteral("MediInfo"), {Glyph::Pill, QColor(0x2f, 0x9a, 0x6a)}},
        {QStringLiteral("JH"), {Glyph::Box, QColor(0x2f, 0x7f, 0xc1)}},
        {QStringLiteral("Sale"), {Glyph::Cart, QColor(0xd0, 0x80, 0x2a)}},
        {QStringLiteral("BatchSale"), {Glyph::BoxMove, QColor(0x7a, 0x5c, 0xc4)}},
        {QStringLiteral("JK"), {Glyph::Coin, QColor(0x2f, 0x7f, 0xc1)}},
        {QStringLiteral("BatchJK"), {Glyph::Coin, QColor(0x7a, 0x5c, 0xc4)}},
        {QStringLiteral("Exit"), {Glyph::Door, QColor(0xc0, 0x39, 0x2b)}},
    };
    const auto it = glyphs.constFind(key);
    // An unknown key gives an empty icon.
    if (it == glyphs.constEnd())
        return QIcon();
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawGlyph(p, it->first, QRectF(1, 1, 30, 30), it->second);
    // Painting must be finished before the icon takes its copy of the pixmap.
    p.end();
    return QIcon(pm);
}

// ------------------------------------------------------------------ frmBack

frmBack::frmBack(frmMain *main, QWidget *parent) : QWidget(parent), m_main(main)
{
    setObjectName(QStringLiteral("frmBack"));
    setWindowTitle(QStringLiteral("导航器"));
    // Created first because it is the parent of all the labels made below.
    m_back = new NavCanvas(this, this);
    m_back->installEventFilter(this);
    setFixedSize(m_back->size());

    const QCursor hand(Qt::PointingHandCursor);
    for (int area = 4; area <= 8; ++area) {
        auto *t = new QLabel(m_back);
        // Indexed by area - 4, so the order must follow the area numbers: area 5 gets
        // imgCommandBatchSale.
        static const char *const names[] = {"imgCommandJH", "imgCommandBatchSale", "imgCommandSale", "imgCommandStock",
                                            "imgCommandSystem"};
        t->setObjectName(QString::fromLatin1(names[area - 4]));
        t->setFixedSize(kTabSize);
        t->setCursor(hand);
        t->installEventFilter(this);
        m_tabs.insert(area, t);
    }
    placeTabs({4, 5, 6, 7, 8});
    for (const MarkDef &m : kMarks) {
        auto *l = new QLabel(m_back);
        l->setObjectName(QString::fromLatin1(m.name));
        l->setFixedSize(kMarkSize);
        l->setCursor(hand);
        l->installEventFilter(this);
        // Marks have no position or picture until showArea places them.
        l->hide();
        m_marks.insert(l->objectName(), l);
    }
    for (int i = 0; i < 6; ++i) {
        // The slots fill column by column: slot 3 is column 1, row 1, at (370, 416). Its label
        // then runs from 398 to 566, four pixels short of the next column.
        const int col = i / 2, row = i % 2;
        const QPoint at(170 + col * 200, 384 + row * 32);
        m_icons[i] = new QLabel(m_back);
        m_icons[i]->setObjectName(QStringLiteral("imgRPT%1").arg(i));
        m_icons[i]->setPixmap(NavArt::reportIcon());
        m_icons[i]->setGeometry(QRect(at, QSize(22, 22)));
        m_labels[i] = new QLabel(m_back);
        m_labels[i]->setObjectName(QStringLiteral("lblRptInfo%1").arg(i));
        m_labels[i]->setGeometry(QRect(at + QPoint(28, 0), QSize(168, 22)));
        m_labels[i]->setCursor(hand);
        m_labels[i]->installEventFilter(this);
        m_labels[i]->setStyleSheet(QStringLiteral("color: black;"));
    }

    // Loading: the purchasing area is selected.
    m_area = 4;
    for (auto it = m_tabs.constBegin(); it != m_tabs.constEnd(); ++it)
        setPicture(it.value(), it.key() * 1000 + (it.key() == m_area ? 1 : 0));
    // Has to come after all marks, labels and icons exist, since it uses them without null tests.
    showArea();
    // Runs last and replaces the five-tab order set above with the one for the edition.
    SetVerShow();
}

// Returns null for an unknown name, which the canvas checks before using the label.
QLabel *frmBack::mark(const QString &name) const
{
    return m_marks.value(name);
}

QLabel *frmBack::tab(int area) const
{
    return m_tabs.value(area);
}

// Null outside 0 to 5; reportClick relies on this to ignore a bad index.
QLabel *frmBack::reportLabel(int index) const
{
    return index >= 0 && index < 6 ? m_labels[index] : nullptr;
}

QLabel *frmBack::reportIcon(int index) const
{
    return index >= 0 && index < 6 ? m_icons[index] : nullptr;
}

// Gives 0 for a null control and for a mark that has not been placed yet, because the property is
// then unset.
int frmBack::pictureOf(const QLabel *control) const
{
    return control ? control->property("picture").toInt() : 0;
}

// Number and pixmap must change together, or pictureOf would report something other than what is
// shown.
void frmBack::setPicture(QLabel *control, int id)
{
    control->setProperty("picture", id);
    control->setPixmap(NavArt::picture(id));
}

void frmBack::placeTabs(const QList<int> &order)
{
    // `order` holds the areas from top to bottom; an area not in it is hidden.
    for (auto it = m_tabs.constBegin(); it != m_tabs.constEnd(); ++it) {
        // indexOf gives -1 for an area that is not listed. The step of 74 leaves 10 pixels between
        // tabs 64 high, so slot 3 starts at 262.
        const int slot = int(order.indexOf(it.key()));
        it.value()->setVisible(slot >= 0);
        if (slot >= 0)
            it.value()->move(12, 40 + slot * 74);
    }
}

// Edition 0 has no wholesale tab and edition 1 no retail tab. Only the tabs change; the area on
// show stays as it is.
void frmBack::SetVerShow()
{
    switch (gVersion.Edition) {
    case 0: placeTabs({4, 8, 6, 7}); break;      // system in the wholesale tab's place
    case 1: placeTabs({4, 8, 5, 7}); break;      // system, then wholesale in the retail tab's place
    default: placeTabs({4, 5, 6, 7, 8}); break;
    }
}

// From version 4.0 on, gives the same tabs as edition 1, without retail. Below that the tabs stay
// as they are.
void frmBack::SetBatchBack()
{
    if (gVersion.VersionNumber >= 4.0f)
        placeTabs({4, 8, 5, 7});
}

void frmBack::SetRptIcon(int area)
{
    // Starting from all icons shown keeps the choices of an earlier area from lingering. Only
    // edition 0 goes on to hide some.
    for (QLabel *icon : m_icons)
        icon->show();
    if (gVersion.Edition != 0)
        return;
    QList<int> hidden;
    switch (area) {
    case 4: hidden = {0, 1}; break;
    case 6: hidden = {4, 5}; break;
    case 7: hidden = {5}; break;
    case 8: hidden = {0, 1, 2, 3, 4, 5}; break;
    default: break;
    }
    for (int i : hidden)
        m_icons[i]->hide();
}

void frmBack::refresh()
{
    showArea();
}

// Lays out m_area from scratch, so it can be repeated at any time. m_area must be 4 to 8, because
// it indexes kReports; tabClick ensures this by accepting only keys of m_tabs.
void frmBack::showArea()
{
    ++m_layouts;
    const int edition = gVersion.Edition;
    const float version = gVersion.VersionNumber;
    // A mark of the previous area would otherwise stay visible, since the switch below only shows
    // marks.
    for (QLabel *m : std::as_const(m_marks))
        m->hide();
    // The name must be in kMarks, as neither lookup is tested. Coordinates are twips and px drops
    // the fraction: 3660 becomes 244, and 1940 becomes 129.
    auto place = [&](const char *name, int left, int top) {
        QLabel *l = m_marks.value(QString::fromLatin1(name));
        l->move(px(left), px(top));
        const MarkDef *d = markDef(l->objectName());
        setPicture(l, d->picture);
        l->show();
    };
    switch (m_area) {
    case 4: {
        const bool order = edition != 0 && version >= 5.0f;
        if (order)
            place("imgMarkOrderForm", 3660, 1940);
        place("imgMarkJHForm", 6390, 1970);
        place("imgMarkStock", 9120, 1970);
        place("imgMarkTHForm", 9140, 3950);
        // Without the order mark on the left, this mark moves from that column to the one under
        // imgMarkJHForm.
        place("imgMarkJKForm", order ? 3660 : 6390, 4070);
        break;
    }
    case 5:
        if (version >= 5.0f)
            place("imgMarkBatchOrder", 3880, 2060);
        place("imgMarkBatchSaleTH", 3880, 3920);
        place("imgMarkBatchJK", 8430, 3920);
        place("imgMarkBatchSale", 8430, 2060);
        break;
    case 6:
        place("imgMarkSale", 4530, 2820);
        place("imgMarkSaleTH", 8550, 2820);
        break;
    case 7:
        place("imgMarkPD", 6480, 3840);
        if (edition != 0)
            place("imgMarkTrans", 3510, 1770);
        place("imgMarkChangPrice", 3510, 3840);
        place("imgMarkLoss", 9450, 1770);
        place("imgMarkMove", 6480, 1770);
        place("imgMarkStock", 9450, 3840);
        break;
    default:
        place("imgMarkSystem", 3880, 2060);
        place("imgMarkRight", 8430, 2060);
        place("imgMarkBack", 3880, 3920);
        place("imgMarkRestor", 8430, 3920);
        break;
    }
    // Placing the marks gave them their normal pictures, so the flag has to be cleared to match.
    m_highlight = false;

    for (int i = 0; i < 6; ++i) {
        const ReportDef &r = kReports[m_area - 4][i];
        m_labels[i]->setText(QString::fromUtf8(r.caption));
        // The kind is only kept when the user holds the report menu's right.
        const bool granted = r.kind && m_main && m_main->isItemEnabled(QString::fromLatin1(r.item));
        // An empty tag makes reportClick do nothing. The right is judged here and not at the
        // click, so a change of rights has no effect on the reports until refresh lays the area
        // out again.
        m_labels[i]->setProperty("tag", granted ? QString::number(r.kind) : QString());
        m_labels[i]->show();
    }
    m_icons[0]->show();
    m_icons[1]->show();
    // The first two labels of areas 4 and 5 are the order reports. They are hidden under the same
    // conditions that leave out the order mark.
    if ((m_area == 4 && (edition == 0 || version < 5.0f)) || (m_area == 5 && version < 5.0f)) {
        for (int i = 0; i < 2; ++i) {
            m_labels[i]->hide();
            m_icons[i]->hide();
        }
    }
    SetRptIcon(m_area);
    // The title, tint and arrows are painted by the canvas, which does not notice by itself that
    // the area or its marks changed.
    m_back->update();
}

void frmBack::tabClick(int area)
{
    // Clicking the selected tab, or passing a number without a tab, changes nothing and does not
    // count as a layout.
    if (area == m_area || !m_tabs.contains(area))
        return;
    // The old tab must get its normal picture before m_area is overwritten, and showArea must run
    // after, because it reads the new value.
    setPicture(m_tabs.value(m_area), m_area * 1000);
    setPicture(m_tabs.value(area), area * 1000 + 1);
    m_area = area;
    showArea();
}

// The tests run in a fixed order: an unknown name and an unregistered window end silently, and
// only a registered window without the right brings up the message. The right is asked at the time
// of the click, unlike that of the reports.
void frmBack::markClick(const QString &name)
{
    const MarkDef *d = markDef(name);
    if (!d)
        return;
    const QString window = QString::fromLatin1(d->window);
    // A window that is not part of this build opens nothing.
    if (!WindowRegistry::has(window))
        return;
    // Without a main window no right can be shown, so the click is refused.
    if (!m_main || !m_main->isItemEnabled(QString::fromLatin1(d->item))) {
        Msg::box(QStringLiteral("你没有此权限！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    WindowRegistry::open(window, d->keepBehind);
}

void frmBack::reportClick(int index)
{
    const QLabel *l = reportLabel(index);
    if (!l)
        return;
    const QString kind = l->property("tag").toString();
    // Covers both an empty slot and a report the user has no right to; neither brings up a
    // message.
    if (kind.isEmpty())
        return;
    WindowRegistry::open(QStringLiteral("ShowReport:") + kind);
}

void frmBack::overBackground()
{
    // Labels turn blue when the pointer enters but have no handling for leaving, so they go back
    // to black here, at the next move over the background.
    for (QLabel *l : m_labels)
        l->setStyleSheet(QStringLiteral("color: black;"));
    if (!m_highlight)
        return;
    for (QLabel *m : std::as_const(m_marks)) {
        // Only marks of the area on show need resetting; a hidden one gets its normal picture when
        // it is placed again.
        if (m->isVisible())
            setPicture(m, markDef(m->objectName())->picture);
    }
    m_highlight = false;
}

bool frmBack::eventFilter(QObject *o, QEvent *e)
{
    auto *label = qobject_cast<QLabel *>(o);
    // The canvas is not a QLabel, so it has to be handled before the null test below. Its events
    // are passed on after the highlight is cleared.
    if (o == m_back) {
        if (e->type() == QEvent::MouseMove)
            overBackground();
        return QWidget::eventFilter(o, e);
    }
    if (!label)
        return QWidget::eventFilter(o, e);
    // The name finds a candidate and the pointer comparison confirms it; tabs and report labels
    // are not in m_marks and give null.
    const bool isMark = m_marks.value(label->objectName()) == label;
    const int labelIndex = [&] {
        for (int i = 0; i < 6; ++i) {
            if (m_labels[i] == label)
                return i;
        }
        return -1;
    }();
    if (e->type() == QEvent::Enter) {
        // One mark is highlighted at a time: while the flag is set, entering another mark changes
        // nothing until overBackground or a new layout clears it.
        if (isMark && !m_highlight) {
            setPicture(label, markDef(label->objectName())->picture + 1);
            m_highlight = true;
        } else if (labelIndex >= 0) {
            label->setStyleSheet(QStringLiteral("color: blue;"));
        }
    } else if (e->type() == QEvent::MouseButtonRelease && label->rect().contains(static_cast<QMouseEvent *>(e)->pos())) {
        // Qt sends the release to the label that was pressed, even when the pointer has left it.
        // The test of the position therefore lets a user cancel a click by dragging off the label.
        if (isMark) {
            markClick(label->objectName());
        } else if (labelIndex >= 0) {
            reportClick(labelIndex);
        } else {
            for (auto it = m_tabs.constBegin(); it != m_tabs.constEnd(); ++it) {
                // What is neither mark nor report label is compared with the tabs. tabClick leaves
                // m_tabs unchanged, so calling it inside the loop does not disturb the iterator.
                if (it.value() == label)
                    tabClick(it.key());
            }
        }
        // The release is used up here and goes no further to the label or the canvas behind it.
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void frmBack::closeEvent(QCloseEvent *e)
{
    // The navigator is hidden, not closed: the box on the toolbar brings it back.
    e->ignore();
    // Without a main window the close request is still refused and the navigator stays open.
    if (m_main)
        m_main->ChkShowN->setChecked(false);
}
