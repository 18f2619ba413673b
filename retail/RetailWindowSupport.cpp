/*
 * Builds and places controls for counter bill windows and turns stored values into money or text
 * for them. The builders give each control an object name and a parent, which owns it from then
 * on. The layout routine works from sizes passed in and from the window's current width, so it has
 * to run again when these change. Nothing is remembered between calls; the member day depends on
 * the global HYR setting.
 */
#include "RetailWindowSupport.h"

#include "BillWindow.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "RowSet.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QVariant>

#include <algorithm>

namespace RetailWindow {

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QLineEdit *lineEdit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

namespace {
// A label whose minimum width comes from a sample text instead of its own. Text too long for the
// space is drawn with an ellipsis and can be read in full in the tooltip.
class ValueLabel : public QLabel {
public:
    ValueLabel(const QString &text, const QString &reserve, QWidget *parent) : QLabel(text, parent), m_reserve(reserve) {}

    QSize minimumSizeHint() const override
    {
        // The same whatever the text: the controls beside it never move.
        QSize hint = QLabel::minimumSizeHint();
        // Sample text plus margin and frame on both sides: 80 pixels with margin 2 and frame 1
        // make 80 + 4 + 2 = 86.
        hint.setWidth(fontMetrics().horizontalAdvance(m_reserve) + 2 * margin() + 2 * frameWidth());
        return hint;
    }

protected:
    // contentsRect already leaves out the frame but not the margin. At 86 pixels wide that is 84 -
    // 4 = 80, so the sample text itself just fits.
    bool elided() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width() - 2 * margin(); }

    void paintEvent(QPaintEvent *event) override
    {
        if (!elided()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter p(this);
        // The same room that elided() measures; if the two differed, text could be cut too early
        // or run over.
        const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        style()->drawItemText(&p, room, int(alignment()), palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideRight, room.width()), foregroundRole());
    }

    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            if (elided())
                QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), text(), this);
            else
                QToolTip::hideText();
            // Handled in both cases, so QLabel never adds a tooltip of its own.
            return true;
        }
        return QLabel::event(e);
    }

private:
    QString m_reserve;
};
}

QLabel *valueLabel(const QString &name, const QString &text, const QString &reserve, QWidget *parent)
{
    auto *l = new ValueLabel(text, reserve, parent);
    l->setObjectName(name);
    return l;
}

void counterBillFrame(BillWindow &w, const QString &noCaption, const QString &dateCaption)
{
    w.lblFormNO->setText(noCaption);
    w.lblDate->setText(dateCaption);
    w.lblUsers->setText(QStringLiteral("操作员:"));
    w.txtFormNo->setReadOnly(true);
    w.txtUsers->setReadOnly(true);
    w.fraFormInfo->hide();
    w.fraDJ->resize(twipsToPixelsX(2655), twipsToPixelsY(1245));
}

QComboBox *saleTypeCombo(QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QStringLiteral("cboSaleType"));
    c->setEditable(true);
    // Typed text stays in the edit field and does not become a new entry. The leading digit of
    // each entry equals its index, which a reordering would break.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems({QStringLiteral("0-现金销售"), QStringLiteral("1-市保销售"), QStringLiteral("2-省保销售"),
                 QStringLiteral("3-铁保销售"), QStringLiteral("4-刷卡销售"), QStringLiteral("5-Quessel销售")});
    c->setCurrentIndex(0);
    return c;
}

// Each caption pair is object name, then text, in the order total, paid, change. Just the paid box
// accepts typing.
MoneyStrip moneyStrip(QWidget *parent, const std::array<std::pair<QString, QString>, 3> &captions)
{
    MoneyStrip m;
    m.frame = new QFrame(parent);
    m.frame->setObjectName(QStringLiteral("fraMoney"));
    auto *row = new QHBoxLayout(m.frame);
    row->setContentsMargins(4, 0, 4, 0);
    m.total = lineEdit(QStringLiteral("txtTotalMoney"), m.frame);
    m.total->setReadOnly(true);
    m.paid = lineEdit(QStringLiteral("txtPayMoney"), m.frame);
    m.change = lineEdit(QStringLiteral("txtChargeMoney"), m.frame);
    m.change->setReadOnly(true);
    QLineEdit *const boxes[3] = {m.total, m.paid, m.change};
    for (int i = 0; i < 3; ++i) {
        row->addWidget(label(captions[i].first, captions[i].second, m.frame));
        row->addWidget(boxes[i]);
    }
    return m;
}

// Works upwards from the bottom, each step reading the position set before it, so the order
// matters. In twips, with bottom 9000, a command bar 600 high and gridTop 1500: the bar starts at
// 7950, the money strip at 7600, and the grid is 6000 high.
void layoutCounterBody(BillWindow &w, QFrame *money, FlexGrid *members, int gridTop, int bottom)
{
    const int width = w.width();
    const int gridLeft = twipsToPixelsX(105);
    const int gridWidth = std::max(0, width - twipsToPixelsX(350));
    w.fraCommand->adjustSize();
    w.fraCommand->move((width - w.fraCommand->width()) / 2, bottom - w.fraCommand->height() - twipsToPixelsY(450));
    money->setGeometry(gridLeft, w.fraCommand->y() - twipsToPixelsY(350), gridWidth + twipsToPixelsX(160),
                       twipsToPixelsY(330));
    w.grdData->setGeometry(gridLeft, gridTop, gridWidth, std::max(0, money->y() - gridTop - twipsToPixelsY(100)));
    // Lies over the right end of the main grid and shrinks to its width when that is under 7215
    // twips.
    members->setGeometry(std::max(gridLeft, gridLeft + gridWidth - twipsToPixelsX(7215)), gridTop,
                         std::min(gridWidth, twipsToPixelsX(7215)), twipsToPixelsY(3495));
    w.imgCheck->resize(twipsToPixelsX(1300), twipsToPixelsY(680));
    w.imgCheck->move(width - twipsToPixelsX(1300) - twipsToPixelsX(1000), twipsToPixelsY(100));
    w.imgCheck->raise();
    // Raised last, so it covers both the main grid and imgCheck where they overlap.
    members->raise();
}

Money cell(FlexGrid *g, int r, int c)
{
    return g->cellMoney(r, c);
}

// Null becomes a default Money and a Money passes unchanged; other types are converted by
// fromStored.
Money moneyOf(const QVariant &v)
{
    if (v.isNull())
        return Money();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    return Money::fromStored(v);
}

// A column the row set does not have reads as empty text.
QString fieldText(const RowSet &rs, int row, const QString &name)
{
    return rs.columnIndex(name) < 0 ? QString() : rs.text(row, name);
}

short memberDay(const QDate &today)
{
    if (gSysPara.HYR == 0)
        return static_cast<short>(today.day());
    // Qt counts Monday as 1 and Sunday as 7; this turns it into Sunday 1, Monday 2, up to Saturday
    // 7. With HYR at 0 the day of the month is used, and other settings give 0, which matches no
    // day.
    if (gSysPara.HYR == 1)
        return static_cast<short>(today.dayOfWeek() % 7 + 1);
    return 0;
}

QString errorText(const std::exception &e)
{
    // A database error supplies its own text; what() of others is read in the local 8-bit
    // encoding.
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->text();
    return QString::fromLocal8Bit(e.what());
}

} // namespace RetailWindow
