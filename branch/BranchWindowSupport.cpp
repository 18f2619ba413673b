/*
 * Formats date values as text and lays out a total with its caption.
 */
#include "BranchWindowSupport.h"

#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QVariant>

#include <algorithm>

QString dateText(const QVariant &v)
{
    if (v.userType() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.userType() == QMetaType::QDateTime)
        return v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString().trimmed().left(10);
}

void placeTotal(QLabel *caption, QLabel *total)
{
    // The strip is the total's present geometry, so that must be set first. QRect::right() is left
    // + width - 1, hence the + 1: a strip at 100, 300 wide, with w = 120 puts the total at 280 to
    // end at 400.
    const QRect m = total->geometry();
    const QFontMetrics fm = total->fontMetrics();
    const int w = std::max(fm.horizontalAdvance(total->text()), fm.horizontalAdvance(QStringLiteral("99999999.99元"))) + 8;
    total->setGeometry(m.right() + 1 - w, m.top(), w, m.height());
    const int hj = caption->sizeHint().width();
    caption->setGeometry(std::max(m.left(), total->x() - hj), m.top(), hj, m.height());
}
